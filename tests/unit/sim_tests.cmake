# The simulator's own tests: its core library driven without a pty, and the
# built simulator on a real one.
if(NOT TARGET tavrix_sim_core)
  return()
endif()
add_executable(sim_unit_tests
  sim_cards_test.cpp
  sim_frame_parser_test.cpp
  sim_reader_test.cpp
  sim_simulator_test.cpp
  sim_control_test.cpp
  sim_guest_test.cpp
  sim_sessions_test.cpp
  sim_program_test.cpp
)
target_link_libraries(sim_unit_tests PRIVATE tavrix_sim_core GTest::gtest_main)
# The guest card tests decipher with the library's routine.
target_include_directories(sim_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
# The program test starts the built simulator on a real pty.
target_compile_definitions(sim_unit_tests PRIVATE TAVRIX_SIM_PROGRAM="$<TARGET_FILE:tavrix-sim>")
# The card tests hold the docs' list of models to the registry.
target_compile_definitions(sim_unit_tests PRIVATE
  TAVRIX_SIMULATOR_DOC="${PROJECT_SOURCE_DIR}/docs/simulator.md")
add_dependencies(sim_unit_tests tavrix-sim)
gtest_discover_tests(sim_unit_tests TEST_PREFIX "sim." DISCOVERY_TIMEOUT 30 PROPERTIES LABELS sim)
