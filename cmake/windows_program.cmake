# What the Windows programs and DLLs of this tree need to run under Wine or
# beside tavrix.dll on a bare Windows.
#
# tavrix_windows_target(TARGET [CLI11] [FOR_LINKERS])
#   Links the compiler's runtime statically, so that no runtime DLL of the
#   compiler need lie beside the file. CLI11: the target includes CLI11's
#   headers, from a copy of them alone, so that no other header of the build
#   machine's /usr/include reaches the cross-compiler. FOR_LINKERS: TARGET is
#   a library whose settings are for the programs that link it.
function(tavrix_windows_target target)
  cmake_parse_arguments(PARSE_ARGV 1 windows "CLI11;FOR_LINKERS" "" "")
  set(scope PRIVATE)
  if(windows_FOR_LINKERS)
    set(scope INTERFACE)
  endif()
  target_link_options(${target} ${scope} -static -static-libgcc -static-libstdc++)
  if(windows_CLI11)
    if(windows_FOR_LINKERS)
      set(scope PUBLIC)
    endif()
    tavrix_windows_cli11(cli11_dir)
    target_include_directories(${target} SYSTEM ${scope} ${cli11_dir})
  endif()
endfunction()

# The folder of the one copy of CLI11's headers, brought up to date once
# per configure run.
function(tavrix_windows_cli11 out_variable)
  set(copy ${PROJECT_BINARY_DIR}/cli11)
  get_property(copied GLOBAL PROPERTY TAVRIX_CLI11_COPIED)
  if(NOT copied)
    find_path(TAVRIX_CLI11_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${TAVRIX_CLI11_DIR}/CLI DESTINATION ${copy})
    set_property(GLOBAL PROPERTY TAVRIX_CLI11_COPIED TRUE)
  endif()
  set(${out_variable} ${copy} PARENT_SCOPE)
endfunction()

# The folder of the console's headers for the cross-compiler, made once per
# configure run: nlohmann-json's (a copy, as for CLI11) and cpp-httplib's
# single header from its Debian source, which scripts/install-deps.sh fetches
# (the -dev package holds only the declarations of the Linux library).
set(TAVRIX_HTTPLIB_SOURCE "/usr/local/src/tavrix-deps/cpp-httplib" CACHE PATH
  "Folder with cpp-httplib's single header httplib.h, for the Windows build")
function(tavrix_windows_console_headers out_variable)
  set(copy ${PROJECT_BINARY_DIR}/console_headers)
  get_property(copied GLOBAL PROPERTY TAVRIX_CONSOLE_HEADERS_COPIED)
  if(NOT copied)
    find_path(TAVRIX_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${TAVRIX_NLOHMANN_DIR}/nlohmann DESTINATION ${copy})
    set(header ${TAVRIX_HTTPLIB_SOURCE}/httplib.h)
    if(EXISTS ${header})
      file(STRINGS ${header} server_body REGEX "^inline bool Server::listen_after_bind\\(\\) {")
    endif()
    if(NOT server_body)
      message(FATAL_ERROR "No single-header httplib.h in TAVRIX_HTTPLIB_SOURCE (${TAVRIX_HTTPLIB_SOURCE}): "
                          "run scripts/install-deps.sh, which fetches it from Debian's source of cpp-httplib")
    endif()
    file(COPY ${header} DESTINATION ${copy})
    set_property(GLOBAL PROPERTY TAVRIX_CONSOLE_HEADERS_COPIED TRUE)
  endif()
  set(${out_variable} ${copy} PARENT_SCOPE)
endfunction()

# tavrix_windows_version_resource(TARGET DESCRIPTION): a version resource in
# the DLL or program TARGET builds, so that Windows (Explorer's Details tab,
# GetFileVersionInfo) shows which build it is: file and product version from
# the project version, DESCRIPTION with the arch after it ("(32-bit)",
# "(64-bit)"), and the file's own name as its original name.
function(tavrix_windows_version_resource target description)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(TAVRIX_RC_FILETYPE VFT_APP)
    set(TAVRIX_RC_FILE_NAME ${name}.exe)
  else()
    set(TAVRIX_RC_FILETYPE VFT_DLL)
    set(TAVRIX_RC_FILE_NAME ${name}.dll)
  endif()
  if(TAVRIX_WINDOWS_ARCH STREQUAL "x64")
    set(TAVRIX_RC_DESCRIPTION "${description} (64-bit)")
  else()
    set(TAVRIX_RC_DESCRIPTION "${description} (32-bit)")
  endif()
  set(TAVRIX_RC_INTERNAL_NAME ${name})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
