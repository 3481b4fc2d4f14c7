# The library's logic, without a platform: each build links one platform in
# (src/platform/: Win32 in the DLL, POSIX in libtavrix.so, a fake in the unit
# tests and fuzzers).

# tavrix_shared_headers: the protocol table, the frame text header and the
# card catalogue (src/shared/), shared by the library, the simulator, the
# tools, the tests and the bench. Every user links it PRIVATE, so a host that links
# tavrix::tavrix sees tavrix.h alone.
add_library(tavrix_shared_headers INTERFACE)
target_include_directories(tavrix_shared_headers INTERFACE
  ${PROJECT_SOURCE_DIR}/src/shared ${PROJECT_SOURCE_DIR}/include)

# tavrix_cipher: the triplet cipher core alone, which the simulator links
# to encipher the guest cards it makes.
add_library(tavrix_cipher STATIC ${PROJECT_SOURCE_DIR}/src/encoding/triplet_cipher.cpp)
target_include_directories(tavrix_cipher INTERFACE ${PROJECT_SOURCE_DIR}/src/encoding)
target_link_libraries(tavrix_cipher PRIVATE tavrix_warnings tavrix_library_flags)
set_target_properties(tavrix_cipher PROPERTIES POSITION_INDEPENDENT_CODE ON)

# tavrix_frame_text: frames as trace text (src/shared/tavrix_frame_text.h),
# linked by the library for its frame log and by the simulator for its
# trace, so that both read alike.
add_library(tavrix_frame_text STATIC ${PROJECT_SOURCE_DIR}/src/encoding/frame_text.cpp)
target_link_libraries(tavrix_frame_text PUBLIC tavrix_shared_headers PRIVATE tavrix_warnings tavrix_library_flags)
set_target_properties(tavrix_frame_text PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The companion library exists on Windows only; elsewhere the bridge calls
# find none.
if(WIN32)
  set(TAVRIX_COMPANION_LOADER ${PROJECT_SOURCE_DIR}/src/bridge/companion_loader_win32.cpp)
else()
  set(TAVRIX_COMPANION_LOADER ${PROJECT_SOURCE_DIR}/src/bridge/companion_loader_none.cpp)
endif()

# tavrix_core: the library's logic compiled once per build as an object
# library. Its headers in src/ are its own; programs that link it see
# include/ only (tests that need internal headers add src/ themselves).
add_library(tavrix_core OBJECT
  ${PROJECT_SOURCE_DIR}/src/link/port.cpp
  ${PROJECT_SOURCE_DIR}/src/link/call_cause.cpp
  ${PROJECT_SOURCE_DIR}/src/link/line_state.cpp
  ${PROJECT_SOURCE_DIR}/src/link/transport.cpp
  ${PROJECT_SOURCE_DIR}/src/link/commands.cpp
  ${PROJECT_SOURCE_DIR}/src/link/frame_log.cpp
  ${PROJECT_SOURCE_DIR}/src/link/port_names.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/network_endpoint.cpp
  ${PROJECT_SOURCE_DIR}/src/card/span.cpp
  ${PROJECT_SOURCE_DIR}/src/card/memory_calls.cpp
  ${PROJECT_SOURCE_DIR}/src/card/security.cpp
  ${PROJECT_SOURCE_DIR}/src/card/device_spans.cpp
  ${PROJECT_SOURCE_DIR}/src/card/device_calls.cpp
  ${PROJECT_SOURCE_DIR}/src/card/guest_card_calls.cpp
  ${PROJECT_SOURCE_DIR}/src/bridge/companion.cpp
  ${TAVRIX_COMPANION_LOADER}
  ${PROJECT_SOURCE_DIR}/src/encoding/hex_text.cpp
  ${PROJECT_SOURCE_DIR}/src/encoding/cipher_calls.cpp
  ${PROJECT_SOURCE_DIR}/src/encoding/guest_record.cpp
  ${PROJECT_SOURCE_DIR}/src/encoding/telnet_codec.cpp
  ${PROJECT_SOURCE_DIR}/src/exports/variables.cpp
)
target_include_directories(tavrix_core
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tavrix_core PRIVATE tavrix_shared_headers tavrix_cipher tavrix_frame_text tavrix_warnings tavrix_library_flags)
set_target_properties(tavrix_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
