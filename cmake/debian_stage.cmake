# Runs in CPack after the components are staged, before the packages are
# written (CPACK_PRE_BUILD_SCRIPTS of cmake/debian_packages.cmake).

# A package's version needs its changelog entry.
if(NOT CPACK_TAVRIX_CHANGELOG_VERSION STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "cmake/debian/changelog's latest entry is for ${CPACK_TAVRIX_CHANGELOG_VERSION}, "
                      "the project is ${CPACK_PACKAGE_VERSION}: add an entry for it")
endif()

# Installed under /usr the tool finds the library on the system's search
# path: the run path that lets a tree under any other prefix move is dropped.
set(tool ${CPACK_TEMPORARY_DIRECTORY}/tools${CPACK_PACKAGING_INSTALL_PREFIX}/bin/tavrix)
if(EXISTS ${tool})
  file(RPATH_REMOVE FILE ${tool})
endif()
