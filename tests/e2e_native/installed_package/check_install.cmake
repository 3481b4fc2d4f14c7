# Installs the build into a fresh prefix and uses it as a host would: a
# CMake project with find_package(tavrix), a plain compiler call with
# pkg-config (also after the tree was moved), the installed tool, and the
# library's export list against the header. Every version it shows (the
# library's file name and soname, the CMake package, the .pc file, the
# header, the tool) is VERSION, the project version.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DLIBDIR=lib -DC_COMPILER=cc -DVERSION=1.2.3
#         -DHEADER=.../tavrix.h -DCONSUMER=.../consumer [-DEMULATOR="qemu-aarch64 -L ..."]
#         -P check_install.cmake
#
# EMULATOR, for a cross build: the words that start a program built by it.
cmake_minimum_required(VERSION 3.21)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

string(REGEX REPLACE "\\..*" "" major ${VERSION})
foreach(installed include/tavrix.h ${LIBDIR}/libtavrix.so ${LIBDIR}/libtavrix.so.${major}
        ${LIBDIR}/libtavrix.so.${VERSION}
        ${LIBDIR}/cmake/tavrix/tavrixConfig.cmake ${LIBDIR}/cmake/tavrix/tavrixConfigVersion.cmake
        ${LIBDIR}/pkgconfig/tavrix.pc bin/tavrix bin/tavrix-sim
        share/man/man1/tavrix.1.gz share/man/man1/tavrix-sim.1.gz)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
# The public header alone: the protocol table and the frame text header are
# the tree's own.
file(GLOB installed_headers RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT installed_headers STREQUAL "tavrix.h")
  message(FATAL_ERROR "include/ holds ${installed_headers}, not tavrix.h alone")
endif()
# The installed simulator runs from there.
run(${emulator} ${prefix}/bin/tavrix-sim --version)
if(NOT last_output MATCHES "^tavrix-sim [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "installed simulator said: ${last_output}")
endif()
# The Debian packages' own files (copyright, changelog) stay out of a plain
# install.
if(EXISTS ${prefix}/share/doc)
  message(FATAL_ERROR "a plain install has share/doc: the packages' files leaked into it")
endif()

# The soname names the major version: programs linked against one 1.x run
# against every other.
find_program(OBJDUMP objdump REQUIRED)
run(${OBJDUMP} -p ${prefix}/${LIBDIR}/libtavrix.so.${VERSION})
if(NOT last_output MATCHES "SONAME +libtavrix\\.so\\.${major}\n")
  message(FATAL_ERROR "libtavrix.so.${VERSION} lacks the soname libtavrix.so.${major}")
endif()

# find_package(tavrix VERSION EXACT); the consumer prints the header's version.
set(consumer_ok "consumer ok ${VERSION}\n")
run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DTAVRIX_EXPECTED_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${emulator} ${WORK_DIR}/consumer/consumer)
if(NOT last_output STREQUAL consumer_ok)
  message(FATAL_ERROR "find_package consumer said: ${last_output}")
endif()

# pkg-config, in place and after the whole tree moved elsewhere.
find_program(PKG_CONFIG pkg-config REQUIRED)
function(use_with_pkg_config root)
  set(ENV{PKG_CONFIG_PATH} ${root}/${LIBDIR}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs tavrix)
  string(STRIP "${last_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} ${CONSUMER}/main.c ${flags} -o ${WORK_DIR}/pkg_consumer)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${LIBDIR} ${emulator} ${WORK_DIR}/pkg_consumer)
  if(NOT last_output STREQUAL consumer_ok)
    message(FATAL_ERROR "pkg-config consumer in ${root} said: ${last_output}")
  endif()
  run(${PKG_CONFIG} --modversion tavrix)
  if(NOT last_output STREQUAL "${VERSION}\n")
    message(FATAL_ERROR "pkg-config in ${root} gives version ${last_output}")
  endif()
  run(${emulator} ${root}/bin/tavrix --version)
  if(NOT last_output STREQUAL "tavrix ${VERSION}\n")
    message(FATAL_ERROR "installed tool in ${root} says: ${last_output}")
  endif()
  # The tool finds its library beside it, wherever the tree is.
  run(${emulator} ${root}/bin/tavrix encrypt 000000 123456)
  if(NOT last_output STREQUAL "254163\n")
    message(FATAL_ERROR "installed tool in ${root} said: ${last_output}")
  endif()
endfunction()
use_with_pkg_config(${prefix})
file(RENAME ${prefix} ${WORK_DIR}/moved)
use_with_pkg_config(${WORK_DIR}/moved)

# Exactly the calls the header declares, and the two variables, leave the
# library.
file(READ ${HEADER} header)
# Every result type the header's calls have: a result code, or a constant text.
string(REGEX MATCHALL "TAVRIX_API (int32_t|const char\\*) TAVRIX_CALL [A-Za-z0-9_]+\\(" declared "${header}")
set(expected g_hCom g_nSla)
foreach(declaration ${declared})
  string(REGEX REPLACE ".* ([A-Za-z0-9_]+)\\($" "\\1" name "${declaration}")
  list(APPEND expected ${name})
endforeach()
list(SORT expected)
find_program(NM nm REQUIRED)
run(${NM} -D --defined-only --format=posix ${WORK_DIR}/moved/${LIBDIR}/libtavrix.so.1)
string(REGEX MATCHALL "[^\n]+" symbol_lines "${last_output}")
set(exported)
foreach(line ${symbol_lines})
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "export list differs from tavrix.h\n missing: ${missing}\n extra: ${extra}")
endif()
list(LENGTH exported count)
message(STATUS "installed package works; ${count} symbols exported")
