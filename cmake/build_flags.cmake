# Compiler settings as targets to link, rather than flags for the whole
# directory tree: a host project that adds this tree keeps its own.

# tavrix_warnings: for every target of this tree.
add_library(tavrix_warnings INTERFACE)
target_compile_options(tavrix_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TAVRIX_WERROR}>:-Werror>)

# tavrix_library_flags: for the library's own sources. The library throws
# nothing and asks nothing of the type system at run time; on Linux only what
# include/tavrix.h marks TAVRIX_API leaves the shared library (the DLL's
# exports are named by its .def).
add_library(tavrix_library_flags INTERFACE)
target_compile_options(tavrix_library_flags INTERFACE -fno-exceptions -fno-rtti)
target_compile_definitions(tavrix_library_flags INTERFACE TAVRIX_BUILDING)
if(NOT WIN32)
  target_compile_options(tavrix_library_flags INTERFACE -fvisibility=hidden -fvisibility-inlines-hidden)
endif()

# The sanitizers and the fuzzer stay directory-wide, within their presets:
# every object of a program (the library's, the test's, the fake port's)
# must be instrumented alike, and every program and shared library linked
# with their runtimes. The directory scope keeps them inside this tree.
if(TAVRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAVRIX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavrix_link_warnings_below(DIR): links tavrix_warnings into every target
# made in DIR and the folders below it that does not link it yet, so that no
# program of the tools, tests or benchmarks goes without them.
function(tavrix_link_warnings_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(linked ${target} LINK_LIBRARIES)
      if(NOT "tavrix_warnings" IN_LIST linked)
        set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES tavrix_warnings)
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tavrix_link_warnings_below(${subdirectory})
  endforeach()
endfunction()
