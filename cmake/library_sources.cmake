# The library's sources, without a platform: each build links one platform in.
set(TAVRIX_CORE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/link/port.cpp
  ${CMAKE_SOURCE_DIR}/src/link/transport.cpp
  ${CMAKE_SOURCE_DIR}/src/link/commands.cpp
  ${CMAKE_SOURCE_DIR}/src/card/span.cpp
  ${CMAKE_SOURCE_DIR}/src/card/memory_calls.cpp
  ${CMAKE_SOURCE_DIR}/src/card/security.cpp
  ${CMAKE_SOURCE_DIR}/src/card/device_spans.cpp
  ${CMAKE_SOURCE_DIR}/src/card/device_calls.cpp
  ${CMAKE_SOURCE_DIR}/src/bridge/companion.cpp
  ${CMAKE_SOURCE_DIR}/src/encoding/hex_text.cpp
  ${CMAKE_SOURCE_DIR}/src/encoding/triplet_cipher.cpp
  ${CMAKE_SOURCE_DIR}/src/encoding/guest_card.cpp
  ${CMAKE_SOURCE_DIR}/src/exports/variables.cpp
)
set(TAVRIX_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)

# tavrix_core: the library's logic compiled once per build as an object library.
add_library(tavrix_core OBJECT ${TAVRIX_CORE_SOURCES})
target_include_directories(tavrix_core PUBLIC ${TAVRIX_INCLUDE_DIRS})
target_compile_definitions(tavrix_core PRIVATE TAVRIX_BUILDING)
set_target_properties(tavrix_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The library allocates nothing and throws nothing.
target_compile_options(tavrix_core PRIVATE -fno-exceptions -fno-rtti)
