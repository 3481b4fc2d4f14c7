# libtavrix.so: the library's logic on the POSIX serial port, with its install
# rules (header, CMake package, pkg-config file). The install components are
# the Debian packages' contents: library (the shared library), development
# (header, link, CMake package, pkg-config file) and tools (programs, pages).
#
# Built on its own on a multiarch system (Debian), the tree installs its
# library into lib/<triplet> under every prefix, as Debian's own packages do;
# /usr/local/lib/<triplet> is on Debian's library and pkg-config paths too.
# A host project that adds the tree keeps its own layout.
if(PROJECT_IS_TOP_LEVEL AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVRIX_PORT_STEM "/dev/ttyS" CACHE STRING
    "Device names of COM1 to COM8: this stem followed by 0 to 7 (e.g. /dev/ttyUSB)")

# tavrix_add_posix_library(TARGET STEM OUTPUT_DIRECTORY): one build of the
# library whose COM1 to COM8 are STEM0 to STEM7. Every build is named
# libtavrix.so.1, so a program linked against one runs against any other.
# Only what include/tavrix.h marks TAVRIX_API (and the two exported variables)
# leaves the shared library (tavrix_library_flags).
# The POSIX platform: the serial port, and the network ports beside it.
set(TAVRIX_POSIX_PLATFORM_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/platform_posix.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/network_port.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/net_posix.cpp)

function(tavrix_add_posix_library target stem output_directory)
  add_library(${target} SHARED ${TAVRIX_POSIX_PLATFORM_SOURCES})
  target_link_libraries(${target} PRIVATE tavrix_core tavrix_shared_headers tavrix_warnings tavrix_library_flags)
  target_compile_definitions(${target} PRIVATE TAVRIX_PORT_STEM="${stem}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # --as-needed drops the C++ runtime, which the library does not use.
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--as-needed)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME tavrix
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${output_directory})
endfunction()

# The library that is installed: the ports named by TAVRIX_PORT_STEM.
tavrix_add_posix_library(tavrix "${TAVRIX_PORT_STEM}" ${PROJECT_BINARY_DIR}/lib)
add_library(tavrix::tavrix ALIAS tavrix)

install(TARGETS tavrix EXPORT tavrixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/tavrix.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

set(TAVRIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavrix)
install(EXPORT tavrixTargets NAMESPACE tavrix:: DESTINATION ${TAVRIX_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tavrixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/tavrixConfig.cmake
  INSTALL_DESTINATION ${TAVRIX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/tavrixConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/tavrixConfig.cmake
  ${PROJECT_BINARY_DIR}/package/tavrixConfigVersion.cmake
  DESTINATION ${TAVRIX_CMAKE_DIR} COMPONENT development)

# The .pc file names its prefix relative to its own place, so an installed
# tree still works after it is moved.
file(RELATIVE_PATH TAVRIX_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tavrix.pc.in ${PROJECT_BINARY_DIR}/package/tavrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tavrix.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
