# Configures, builds and runs the host project (host/) twice: once as a host
# that wants the library alone, once with the tools asked for.
#
#   cmake -DTREE=... -DHOST=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#         -DCXX_COMPILER=... -DWERROR=ON|OFF -P check_subproject.cmake
cmake_minimum_required(VERSION 3.21)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# host_build(NAME EXPECT_TOOLS [cache settings...])
function(host_build name expect_tools)
  set(build ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${build})
  run(${CMAKE_COMMAND} -S ${HOST} -B ${build} -G ${GENERATOR}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DTAVRIX_TREE=${TREE} -DTAVRIX_WERROR=${WERROR} -DEXPECT_TOOLS=${expect_tools} ${ARGN})
  run(${CMAKE_COMMAND} --build ${build})
  run(${build}/host)
  if(NOT last_output STREQUAL "host ok\n")
    message(FATAL_ERROR "${name}: the host program said: ${last_output}")
  endif()
  # The host's own test, and none of the tree's.
  run(${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
  if(NOT last_output MATCHES "Total Tests: 1\n")
    message(FATAL_ERROR "${name}: the host build lists tests other than its own:\n${last_output}")
  endif()
  if(expect_tools)
    # The tool built inside the host runs on the library built there.
    run(${build}/tavrix/bin/tavrix encrypt 000000 123456)
    if(NOT last_output STREQUAL "254163\n")
      message(FATAL_ERROR "${name}: the tool said: ${last_output}")
    endif()
  endif()
endfunction()

host_build(library_only OFF)
host_build(with_tools ON -DTAVRIX_BUILD_TOOLS=ON)
message(STATUS "the tree works as a subproject")
