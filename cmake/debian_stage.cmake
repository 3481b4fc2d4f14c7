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

# A cross build's shlibs.local (cmake/debian_packages.cmake), where
# dpkg-shlibdeps looks first: in debian/ of the folder of each component
# with programs or libraries, whose debian/ CPack removes after the run
# (the development files have none: a debian/ there would be packed).
if(CPACK_TAVRIX_SHLIBS_LOCAL)
  foreach(component IN ITEMS library tools)
    list(FIND CPACK_COMPONENTS_ALL ${component} packed)
    if(packed EQUAL -1)
      continue()
    endif()
    file(COPY ${CPACK_TAVRIX_SHLIBS_LOCAL} DESTINATION ${CPACK_TEMPORARY_DIRECTORY}/${component}/debian)
  endforeach()
endif()
