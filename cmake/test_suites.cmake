# The test suites that need more than the compiler, CMake, Python and
# GoogleTest. Each has an option that is ON, OFF or AUTO:
#   ON    the suite is registered; what it needs missing is a configure error
#         that names it (the presets and scripts/test.sh turn every one ON, so
#         that nothing is skipped there);
#   AUTO  (the default) the suite is registered where all it needs is found,
#         and otherwise skipped with one STATUS line that names what is missing;
#   OFF   the suite is left out.
# Each suite's folder asks TAVRIX_TEST_<NAME>_ENABLED whether to register it.
#
#   TAVRIX_TEST_WINE     both DLL builds under Wine: e2e, the tool's Windows
#                        runs, exports, version resources, bridge, line setup,
#                        SDK bundle
#   TAVRIX_TEST_BROWSER  the console's page in headless Chromium (Selenium)
#   TAVRIX_TEST_PYTHON   the Python package (pytest, pip, setuptools, wheel)
#   TAVRIX_TEST_DOTNET   the .NET declarations under Mono (driven by pytest)
#   TAVRIX_TEST_PACKAGE  the Debian packages installed with dpkg (root)
#   TAVRIX_TEST_SER2NET  the native e2e groups through ser2net, raw and RFC 2217

# tavrix_test_suite(NAME DESCRIPTION MISSING...): resolves TAVRIX_TEST_<NAME>
# against MISSING, the list of what the suite needs and this machine lacks.
function(tavrix_test_suite name description)
  set(option TAVRIX_TEST_${name})
  set(missing ${ARGN})
  string(REPLACE ";" ", " missing_text "${missing}")
  if(${option} STREQUAL "OFF")
    set(enabled FALSE)
    message(STATUS "Tests: ${description} left out (${option}=OFF)")
  elseif(NOT missing)
    set(enabled TRUE)
  elseif(${option} STREQUAL "ON")
    message(FATAL_ERROR "${option}=ON, and this build lacks ${missing_text} for ${description} "
                        "(scripts/install-deps.sh installs what it can), or configure with ${option}=AUTO or OFF")
  else()
    set(enabled FALSE)
    message(STATUS "Tests: ${description} skipped, lacking ${missing_text} (${option}=AUTO; docs/e2e.md)")
  endif()
  set(TAVRIX_TEST_${name}_ENABLED ${enabled} PARENT_SCOPE)
endfunction()

foreach(suite WINE BROWSER PYTHON DOTNET PACKAGE SER2NET)
  set(TAVRIX_TEST_${suite} AUTO CACHE STRING "Register the suite: ON, OFF or AUTO (where what it needs is found)")
  set_property(CACHE TAVRIX_TEST_${suite} PROPERTY STRINGS ON OFF AUTO)
  string(TOUPPER "${TAVRIX_TEST_${suite}}" TAVRIX_TEST_${suite})
  if(NOT TAVRIX_TEST_${suite} MATCHES "^(ON|OFF|AUTO)$")
    message(FATAL_ERROR "TAVRIX_TEST_${suite} is '${TAVRIX_TEST_${suite}}': ON, OFF or AUTO")
  endif()
endforeach()

# tavrix_missing_programs(OUT PROGRAM...): the programs of the list not on
# this machine, each looked up into TAVRIX_PROGRAM_<name>.
function(tavrix_missing_programs out)
  set(missing)
  foreach(program ${ARGN})
    string(MAKE_C_IDENTIFIER "TAVRIX_PROGRAM_${program}" variable)
    find_program(${variable} ${program})
    if(NOT ${variable})
      list(APPEND missing ${program})
    endif()
  endforeach()
  set(${out} ${missing} PARENT_SCOPE)
endfunction()

# tavrix_missing_python_modules(OUT MODULE...): the modules of the list that
# the system's python3 cannot import.
find_program(TAVRIX_SYSTEM_PYTHON python3 HINTS /usr/bin NO_DEFAULT_PATH)
function(tavrix_missing_python_modules out)
  set(missing)
  foreach(module ${ARGN})
    set(result 1)
    if(TAVRIX_SYSTEM_PYTHON)
      execute_process(COMMAND ${TAVRIX_SYSTEM_PYTHON} -c "import ${module}"
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT result EQUAL 0)
      list(APPEND missing "python3-${module}")
    endif()
  endforeach()
  set(${out} ${missing} PARENT_SCOPE)
endfunction()

# Wine, and the two DLL builds it runs (built by the dll and dll64 presets
# with mingw-w64 into TAVRIX_DLL_DIR and TAVRIX_DLL64_DIR). ON leaves a DLL
# not built yet to fail its tests; AUTO registers them only once both are
# there, so that a build nobody asked for fails nothing.
set(wine_needs wine i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix lld-link)
tavrix_missing_programs(wine_missing ${wine_needs})
find_program(TAVRIX_PROGRAM_llvm_dlltool NAMES llvm-dlltool llvm-dlltool-14)
if(NOT TAVRIX_PROGRAM_llvm_dlltool)
  list(APPEND wine_missing llvm-dlltool)
endif()
if(TAVRIX_TEST_WINE STREQUAL "AUTO")
  if(NOT EXISTS ${TAVRIX_DLL_DIR}/tavrix.dll)
    list(APPEND wine_missing "tavrix.dll in ${TAVRIX_DLL_DIR} (preset dll)")
  endif()
  if(NOT EXISTS ${TAVRIX_DLL64_DIR}/tavrix.dll)
    list(APPEND wine_missing "tavrix.dll in ${TAVRIX_DLL64_DIR} (preset dll64)")
  endif()
endif()
tavrix_test_suite(WINE "the Wine suites (both DLLs)" ${wine_missing})

tavrix_missing_programs(browser_missing chromium chromedriver)
tavrix_missing_python_modules(browser_modules_missing pytest selenium)
tavrix_test_suite(BROWSER "the console's browser tests" ${browser_missing} ${browser_modules_missing})

tavrix_missing_python_modules(python_missing pytest setuptools pip wheel build venv)
tavrix_test_suite(PYTHON "the Python package's tests" ${python_missing})

tavrix_missing_programs(dotnet_missing mcs mono)
tavrix_missing_python_modules(dotnet_modules_missing pytest)
tavrix_test_suite(DOTNET "the .NET declarations' tests" ${dotnet_missing} ${dotnet_modules_missing})

# The package test installs the packages with dpkg, so it needs root at test
# time. AUTO takes configuring as root as the sign that ctest will run as
# root too; ON does not ask, so that a developer's preset build configures as
# any user: run without root, the test skips itself (exit 77).
tavrix_missing_programs(package_missing dpkg dpkg-shlibdeps lintian pkg-config)
execute_process(COMMAND id -u OUTPUT_VARIABLE user_id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT user_id STREQUAL "0" AND TAVRIX_TEST_PACKAGE STREQUAL "AUTO")
  list(APPEND package_missing "root (dpkg -i)")
endif()
if(NOT TAVRIX_DEBIAN_PACKAGES)
  list(APPEND package_missing "TAVRIX_DEBIAN_PACKAGES=ON")
endif()
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
  list(APPEND package_missing "a multiarch system")
endif()
if(NOT TAVRIX_BUILD_TOOLS)
  list(APPEND package_missing "TAVRIX_BUILD_TOOLS=ON")
endif()
tavrix_test_suite(PACKAGE "the Debian package test" ${package_missing})

# ser2net in front of the simulator's pseudo-terminal, started by the
# native e2e tests on loopback; without it those tests run on the
# pseudo-terminal and the simulator's own TCP listener alone.
tavrix_missing_programs(ser2net_missing ser2net)
tavrix_test_suite(SER2NET "the network port tests through ser2net" ${ser2net_missing})
