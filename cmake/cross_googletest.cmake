# GoogleTest for a cross build (the arm64 and armhf presets): Debian ships
# no GoogleTest for another arch without a multiarch setup, but it ships its
# source (package googletest, /usr/src/googletest). It is built here, at
# configure time, with this build's toolchain and installed into the build
# folder, where the tests' find_package(GTest) finds it.
set(TAVRIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, built for a cross build's tests")
set(tavrix_gtest_build ${PROJECT_BINARY_DIR}/googletest/build)
set(tavrix_gtest_prefix ${PROJECT_BINARY_DIR}/googletest/install)
set(tavrix_gtest_config ${tavrix_gtest_prefix}/lib/cmake/GTest/GTestConfig.cmake)
if(NOT EXISTS ${tavrix_gtest_config})
  if(NOT EXISTS ${TAVRIX_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest source in TAVRIX_GTEST_SOURCE (${TAVRIX_GTEST_SOURCE}) for the cross build's "
                        "tests: run scripts/install-deps.sh (package googletest), or configure with BUILD_TESTING=OFF")
  endif()
  message(STATUS "Building GoogleTest for ${CMAKE_SYSTEM_PROCESSOR} from ${TAVRIX_GTEST_SOURCE}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${TAVRIX_GTEST_SOURCE} -B ${tavrix_gtest_build} -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${tavrix_gtest_prefix} -DCMAKE_INSTALL_LIBDIR=lib
    RESULT_VARIABLE configured OUTPUT_QUIET)
  if(configured EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${tavrix_gtest_build} --target install
      RESULT_VARIABLE built OUTPUT_QUIET)
  endif()
  if(NOT configured EQUAL 0 OR NOT built EQUAL 0 OR NOT EXISTS ${tavrix_gtest_config})
    message(FATAL_ERROR "GoogleTest from ${TAVRIX_GTEST_SOURCE} did not build for ${CMAKE_SYSTEM_PROCESSOR} "
                        "(see ${tavrix_gtest_build})")
  endif()
endif()
set(GTest_DIR ${tavrix_gtest_prefix}/lib/cmake/GTest CACHE PATH "GoogleTest built for this cross build" FORCE)
