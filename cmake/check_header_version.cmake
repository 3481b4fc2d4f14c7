# tavrix_check_header_version(HEADER VERSION): fails unless include/tavrix.h
# names the project version, its TAVRIX_VERSION_MAJOR, _MINOR, _PATCH and
# TAVRIX_VERSION_TEXT lines against VERSION (MAJOR.MINOR.PATCH). The
# project's CMakeLists.txt calls it at configure time, so that no build has
# a header that disagrees; the tests run it in script mode too:
#
#   cmake -DHEADER=include/tavrix.h -DVERSION=1.2.3 -P check_header_version.cmake
cmake_minimum_required(VERSION 3.21)

function(tavrix_check_header_version header version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "the project version '${version}' is not MAJOR.MINOR.PATCH")
  endif()
  set(wanted_MAJOR ${CMAKE_MATCH_1})
  set(wanted_MINOR ${CMAKE_MATCH_2})
  set(wanted_PATCH ${CMAKE_MATCH_3})
  set(wanted_TEXT "\"${version}\"")
  file(STRINGS ${header} lines REGEX "^#define TAVRIX_VERSION_")
  foreach(part MAJOR MINOR PATCH TEXT)
    set(found "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define TAVRIX_VERSION_${part}[ \t]+([^ \t]+)[ \t]*$")
        set(found ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT found STREQUAL wanted_${part})
      message(FATAL_ERROR "${header}: TAVRIX_VERSION_${part} is '${found}' where the project version "
                          "${version} wants ${wanted_${part}}; change the header's version lines")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  tavrix_check_header_version(${HEADER} ${VERSION})
  message(STATUS "${HEADER} names version ${VERSION}")
endif()
