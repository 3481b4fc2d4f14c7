# Writes the DLL's .def from the export list, in CMake's script mode so that
# the build needs nothing but CMake:
#
#   cmake -DLIST=src/exports/exports.txt -DDEF=tavrix.def -DARCH=x86 -P write_def.cmake
#
# ARCH x86 (the 32-bit DLL): a function becomes "name@bytes @ordinal" (the
# link drops the @bytes from the exported name, the import library keeps
# it), a variable "name = symbol @ordinal DATA". ARCH x64: a function is
# "name @ordinal", a variable takes its 64-bit name. The list must run 1, 2,
# 3... without gaps.
cmake_minimum_required(VERSION 3.21)

if(NOT ARCH MATCHES "^(x86|x64)$")
  message(FATAL_ERROR "ARCH must be x86 or x64, not '${ARCH}'")
endif()
file(STRINGS ${LIST} lines)
set(def "; The DLL's exports in ordinal order (${ARCH}), generated from src/exports/exports.txt.\n")
string(APPEND def "LIBRARY tavrix.dll\nEXPORTS\n")
set(expected 1)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields count)
  list(GET fields 0 ordinal)
  if(NOT ordinal EQUAL expected)
    message(FATAL_ERROR "${LIST}: ordinal ${ordinal} where ${expected} was due: ${line}")
  endif()
  math(EXPR expected "${expected} + 1")
  list(GET fields 1 name)
  list(GET fields 2 bytes)
  list(GET fields 3 kind)
  if(kind STREQUAL "function" AND count EQUAL 4 AND bytes MATCHES "^[0-9]+$")
    if(ARCH STREQUAL "x86")
      string(APPEND def "${name}@${bytes} @${ordinal}\n")
    else()
      string(APPEND def "${name} @${ordinal}\n")
    endif()
  elseif(kind STREQUAL "data" AND count EQUAL 6 AND bytes STREQUAL "-")
    list(GET fields 4 symbol)
    if(ARCH STREQUAL "x64")
      list(GET fields 5 name)
    endif()
    string(APPEND def "${name} = ${symbol} @${ordinal} DATA\n")
  else()
    message(FATAL_ERROR "${LIST}: not a function or data line: ${line}")
  endif()
endforeach()
file(WRITE ${DEF} "${def}")
