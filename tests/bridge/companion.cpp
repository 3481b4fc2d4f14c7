// A stand-in companion library: each entry records its name and the
// arguments it received (pointers whole, 64 bits in a 64-bit build), and
// returns a value the bridge must not pass on.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {
// These three hold the latest recorded call only. Static storage starts them at zero, so before
// any call the name is empty and the count is 0.
char last_name[32];
uint64_t last_args[6];
int last_count;

int32_t record(const char* name, std::initializer_list<uint64_t> args) {
    // At most 31 characters are copied and the rest is zero-filled, so the last byte stays zero
    // and a short name leaves no tail of a longer one.
    std::strncpy(last_name, name, sizeof last_name - 1);
    last_count = 0;
    for (uint64_t a : args) last_args[last_count++] = a;
    return 77;
}
uint64_t bits(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// A 16-bit argument as the 32-bit value it widens to.
uint64_t bits16(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }
}  // namespace

#define E extern "C" __declspec(dllexport) int32_t __stdcall
#define P const void*

// Hands over the record and clears it, so a later call that reaches no entry shows count 0 instead
// of the previous call. Both arrays are copied whole: the caller needs room for 32 characters and
// six values, however few were recorded.
extern "C" __declspec(dllexport) int32_t __stdcall companion_last_call(char* name, uint64_t* args) {
    std::memcpy(name, last_name, sizeof last_name);
    std::memcpy(args, last_args, sizeof last_args);
    const int count = last_count;
    last_name[0] = 0;
    last_count = 0;
    return count;
}

// A 16-bit -1 is sign-extended to 32 bits and then zero-extended, so it is recorded as 0xFFFFFFFF,
// not as 64 set bits.
E ic_encrypt(P a, P b, int16_t c, P d) { return record("ic_encrypt", {bits(a), bits(b), bits16(c), bits(d)}); }
E ic_decrypt(P a, P b, int16_t c, P d) { return record("ic_decrypt", {bits(a), bits(b), bits16(c), bits(d)}); }
E DES_Encrypt(P a, int16_t b, P c, P d, P e) {
    return record("DES_Encrypt", {bits(a), bits16(b), bits(c), bits(d), bits(e)});
}
E DES_Decrypt(P a, int16_t b, P c, P d, P e) {
    return record("DES_Decrypt", {bits(a), bits16(b), bits(c), bits(d), bits(e)});
}
E lib_ver(P a) { return record("lib_ver", {bits(a)}); }
E asc_hex(P a, P b, P c) { return record("asc_hex", {bits(a), bits(b), bits(c)}); }
E hex_asc(P a, P b, P c) { return record("hex_asc", {bits(a), bits(b), bits(c)}); }
#ifndef COMPANION_WITHOUT_ASC_ASC
// Built with the macro defined, the library lacks this one export while the others still work,
// which is the host's "partial" case.
E asc_asc(P a, P b, P c) { return record("asc_asc", {bits(a), bits(b), bits(c)}); }
#endif
E short_uchar(int16_t a, P b) { return record("short_uchar", {bits16(a), bits(b)}); }
E float_uchar(P a, P b) { return record("float_uchar", {bits(a), bits(b)}); }
E uchar_float(P a, P b) { return record("uchar_float", {bits(a), bits(b)}); }
E uchar_short(P a, P b) { return record("uchar_short", {bits(a), bits(b)}); }
E long_uchar(P a, P b) { return record("long_uchar", {bits(a), bits(b)}); }
E uchar_long(P a, P b) { return record("uchar_long", {bits(a), bits(b)}); }
