# Debian packages of the Linux build (CPack, DEB): the target `package`
# writes libtavrix1, libtavrix-dev and tavrix-tools into the build folder.
# Their contents are the install components library, development and tools.
# Only asked for (TAVRIX_DEBIAN_PACKAGES=ON); what writing them takes is
# checked here, so that a missing one is a configure error, not a failed
# `package`.
find_program(TAVRIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT TAVRIX_GZIP OR NOT TAVRIX_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "TAVRIX_DEBIAN_PACKAGES=ON: the Debian packages need gzip and dpkg-shlibdeps (dpkg-dev)")
endif()
set(TAVRIX_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)

# The changelog's latest entry is the home of the package revision and the
# maintainer; its upstream version must be PROJECT_VERSION, which
# debian_stage.cmake checks before it lets a package be written.
file(STRINGS ${TAVRIX_DEBIAN_DIR}/changelog tavrix_changelog_head LIMIT_COUNT 1)
file(STRINGS ${TAVRIX_DEBIAN_DIR}/changelog tavrix_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT tavrix_changelog_head MATCHES "^tavrix \\(([^)-]+)-([^)]+)\\) "
   OR NOT tavrix_changelog_trailer MATCHES "^ -- (.+>)  ")
  message(FATAL_ERROR "cmake/debian/changelog: no entry 'tavrix (VERSION-REVISION) ...' at the top")
endif()
string(REGEX MATCH "^tavrix \\(([^)-]+)-([^)]+)\\)" _ "${tavrix_changelog_head}")
set(CPACK_TAVRIX_CHANGELOG_VERSION ${CMAKE_MATCH_1})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
string(REGEX MATCH "^ -- (.+>)  " _ "${tavrix_changelog_trailer}")
set(CPACK_PACKAGE_CONTACT "${CMAKE_MATCH_1}")

set(TAVRIX_LIBRARY_PACKAGE libtavrix${PROJECT_VERSION_MAJOR})
set(TAVRIX_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# Every package carries the copyright file and the changelog in its own
# documentation folder; only the packages install them (EXCLUDE_FROM_ALL
# keeps them out of a plain `cmake --install`).
set(tavrix_changelog ${PROJECT_BINARY_DIR}/package/changelog.Debian)
set(tavrix_changelog_gz ${tavrix_changelog}.gz)
add_custom_command(OUTPUT ${tavrix_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${TAVRIX_DEBIAN_DIR}/changelog ${tavrix_changelog}
  COMMAND ${TAVRIX_GZIP} -9nf ${tavrix_changelog}
  DEPENDS ${TAVRIX_DEBIAN_DIR}/changelog
  COMMENT "Debian changelog"
  VERBATIM)
add_custom_target(tavrix_debian_changelog ALL DEPENDS ${tavrix_changelog_gz})
set(tavrix_components library development)
set(tavrix_package_names ${TAVRIX_LIBRARY_PACKAGE} libtavrix-dev)
if(TAVRIX_BUILD_TOOLS)
  list(APPEND tavrix_components tools)
  list(APPEND tavrix_package_names tavrix-tools)
endif()
foreach(component package IN ZIP_LISTS tavrix_components tavrix_package_names)
  install(FILES ${TAVRIX_DEBIAN_DIR}/copyright ${tavrix_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tavrix_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tavrix)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds what the binaries need (libc6, libstdc++6, ...); the
# library package states which versions of it a program built now accepts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
# A cross build (arm64, armhf) links the cross libc and C++ runtime under
# /usr/<triplet>. dpkg-shlibdeps finds them there (-l); their packages'
# shlibs files name the target arch's own packages with an arch qualifier
# (libc6:arm64), which a package of that arch states plainly: the build's
# shlibs.local, which debian_stage.cmake puts into each component's
# debian/, says so.
if(CMAKE_CROSSCOMPILING)
  find_program(TAVRIX_DPKG_ARCHITECTURE dpkg-architecture)
  if(TAVRIX_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${TAVRIX_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "TAVRIX_DEBIAN_PACKAGES=ON: no Debian arch for ${CMAKE_LIBRARY_ARCHITECTURE} (dpkg-architecture)")
  endif()
  file(GLOB tavrix_cross_shlibs /var/lib/dpkg/info/*-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross.shlibs)
  set(tavrix_shlibs_local "")
  foreach(shlibs IN LISTS tavrix_cross_shlibs)
    file(READ ${shlibs} text)
    string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" text "${text}")
    string(APPEND tavrix_shlibs_local "${text}")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/package/shlibs.local "${tavrix_shlibs_local}")
  set(CPACK_TAVRIX_SHLIBS_LOCAL ${PROJECT_BINARY_DIR}/package/shlibs.local)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_FIND_ROOT_PATH}/lib)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_stage.cmake)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${TAVRIX_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# dpkg runs ldconfig once after the packages of a run are unpacked.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${TAVRIX_DEBIAN_DIR}/triggers)
# The ports are the ones this build's stem gives (TAVRIX_PORT_STEM).
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "contact IC-card reader library
Drives a contact IC-card reader/writer on a serial port at 9600 baud
(COM1 to COM8 are ${TAVRIX_PORT_STEM}0 to ${TAVRIX_PORT_STEM}7):
check the reader, power and select the card, read and write card memory,
present and change security codes, read and write guest cards, and
encipher host data.
This package holds the shared library libtavrix.so.${PROJECT_VERSION_MAJOR}.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtavrix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The link, the header and the CMake package belong to this very build of
# the library.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${TAVRIX_LIBRARY_PACKAGE} (= ${TAVRIX_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "contact IC-card reader library - development files
The header tavrix.h, the link libtavrix.so, the CMake package (find_package
(tavrix) gives the target tavrix::tavrix) and the pkg-config file
tavrix.pc, for building host programs that drive a contact IC-card reader
with libtavrix.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tavrix-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# dpkg-shlibdeps cannot know the library package, which is built beside it:
# the same bound as the library's shlibs file gives other programs.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${TAVRIX_LIBRARY_PACKAGE} (>= ${TAVRIX_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "contact IC-card reader tool and reader simulator
tavrix drives a contact IC-card reader from the command line through
libtavrix: check the reader, dump, write and restore cards, present and
change security codes, read and write guest cards.
tavrix-sim plays the reader, with simulated cards, on a pseudo-terminal or TCP,
with a decoded frame trace and fault injection, so that host software can
be tried without hardware.")

include(CPack)
