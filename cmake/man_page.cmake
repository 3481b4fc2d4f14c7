# Manual pages of the Linux programs, made by cmake/man_page.py from each
# program's --help (its subcommands' too) and --version, so that the page
# cannot drift from the program.
find_package(Python3 COMPONENTS Interpreter QUIET)
find_program(TAVRIX_GZIP gzip)
if(NOT Python3_Interpreter_FOUND OR NOT TAVRIX_GZIP)
  message(WARNING "python3 or gzip not found: the programs get no manual pages")
endif()

# tavrix_add_man_page(TARGET SUMMARY COMPONENT [SEE_ALSO...]): section 1
# page of the program TARGET builds, named after its output name, with
# SUMMARY as the line that whatis and apropos show; installed with the
# program's COMPONENT. SEE_ALSO: pages to name, such as "tavrix-sim(1)".
function(tavrix_add_man_page target summary component)
  if(NOT Python3_Interpreter_FOUND OR NOT TAVRIX_GZIP)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  set(program $<TARGET_FILE:${target}>)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # A cross-built program runs here only under the emulator: the page
    # maker starts it through a script.
    string(REPLACE ";" " " emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set(program ${PROJECT_BINARY_DIR}/man/${name}.emulated)
    file(GENERATE OUTPUT ${program} CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:${target}> \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  # -n: no name or time stamp in the gzip header, so the page is the same
  # in every build.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/man_page.py
            ${program} ${name} ${summary} ${page} ${ARGN}
    COMMAND ${TAVRIX_GZIP} -9nf ${page}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/man_page.py
    COMMENT "Manual page ${name}(1)"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
