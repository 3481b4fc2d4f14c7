// How the library reads its callers' arguments and buffers. Every argument
// fills a 32-bit slot; a 16-bit argument is the low half, an 8-bit one the
// low byte, each read as signed.
#ifndef TAVRIX_LINK_ARGUMENTS_H
#define TAVRIX_LINK_ARGUMENTS_H

#include <stdint.h>

inline int32_t slot_low16(int32_t slot) { return static_cast<int16_t>(slot & 0xFFFF); }
inline int32_t slot_low8(int32_t slot) { return static_cast<int8_t>(slot & 0xFF); }

// A plain byte copy: the library links no C library routine for it.
inline void copy_bytes(uint8_t* to, const void* from, uint32_t count) {
    const uint8_t* source = static_cast<const uint8_t*>(from);
    for (uint32_t i = 0; i < count; ++i) to[i] = source[i];
}

#endif
