# The pages of docs/ that the Windows SDK bundle carries: the ones a Windows
# developer starts from, and every page or picture they link to, and so on,
# so that each link in the bundle leads to a file in it.
set(TAVRIX_SDK_START_DOCS api.md windows.md cli.md behaviour.md troubleshooting.md simulator.md)

# tavrix_linked_docs(OUT DOC...): the DOCs and what they link to within docs/.
function(tavrix_linked_docs out)
  set(todo ${ARGN})
  set(found)
  while(todo)
    list(POP_FRONT todo doc)
    if(doc IN_LIST found)
      continue()
    endif()
    list(APPEND found ${doc})
    if(NOT doc MATCHES "\\.md$")
      continue()
    endif()
    set(path ${PROJECT_SOURCE_DIR}/docs/${doc})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} text)
    # "(page.md)" or "(page.md#part)", the target of a link; matched
    # without the link's "]", which a CMake list does not keep whole.
    string(REGEX MATCHALL "\\([A-Za-z0-9_.-]+\\.(md|png)[#)]" links "${text}")
    foreach(link ${links})
      string(REGEX REPLACE "^\\(|[#)]$" "" name "${link}")
      list(APPEND todo ${name})
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
