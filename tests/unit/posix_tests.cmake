# The POSIX backend, with the library's logic: the serial port on
# pseudo-terminals, whose ports are symlinks that the tests make in a folder
# of the build tree; the environment and the log sinks.
if(NOT TARGET tavrix)  # the Linux library build only
  return()
endif()
add_executable(tavrix_posix_tests
  ${PROJECT_SOURCE_DIR}/src/platform/platform_posix.cpp
  test_platform_posix.cpp
  test_posix_log.cpp
)
target_compile_definitions(tavrix_posix_tests PRIVATE
  TAVRIX_PORT_STEM="${CMAKE_CURRENT_BINARY_DIR}/posix_ports/ttyT"
  TAVRIX_POSIX_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/posix_scratch")
target_include_directories(tavrix_posix_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tavrix_posix_tests PRIVATE tavrix_core GTest::gtest_main)
gtest_discover_tests(tavrix_posix_tests TEST_PREFIX "posix." DISCOVERY_TIMEOUT 30
  PROPERTIES LABELS unit)
