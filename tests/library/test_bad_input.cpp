// Every export that takes a length, count, address, index or text, at and
// just beyond each of its limits: the result, the frames that reach the
// reader (usually none), and the caller's buffer with guard bytes on both
// sides, which must hold exactly what the call may write.
#include <cctype>
#include <cstdio>
#include <tuple>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "hex_bytes.h"
#include "link_fixture.h"

using namespace tavrix;
using fake::address_block;
using fake::Bytes;

namespace {

// ---- Frames and replies.

Bytes read_request(int32_t address, uint8_t count, uint8_t zone = 0) {
    // The zone comes last here so that it can default to 0; address_block takes it before the
    // count.
    return fake::request(CMD_READ, address_block(address, zone, count));
}
const Bytes POWER_ON = fake::request(CMD_POWER, {POWER_ON_ARG});
const Bytes SELECT_4442 = fake::request(CMD_SELECT, {CARD_4442});
const Bytes SELECT_24C64 = fake::request(CMD_SELECT, {CARD_24C64});
const Bytes OK = fake::result_reply(0);

// The step of 7 makes the values repeat only after 256 bytes, so neighbouring pieces differ: with
// the default seed the first piece starts at 0x31 and the second at 0x11. A piece read twice or
// stored in the wrong place therefore shows up.
Bytes card_bytes(size_t count, uint8_t seed = 0x31) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}
// There is no range check: from + count must not exceed the size of bytes.
Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}
// No terminating zero is added, so a buffer made from this holds the characters alone.
Bytes text_of(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes hex_of(const Bytes& bytes) { return text_of(test_hex::packed(bytes)); }
// The text with its first (or last) pair's second digit made bad.
Bytes bad_first_pair(Bytes text) {
    // Changes the second character. 'g' comes right after 'f' in ASCII, so a range check that is
    // one too wide would let it through. The text needs at least two characters.
    text[1] = 'g';
    return text;
}
// Changes the character at size - 2, so "A1B2C3" becomes "A1B2:3". ':' comes right after '9' in
// ASCII.
Bytes bad_last_pair(Bytes text) {
    text[text.size() - 2] = ':';
    return text;
}

// ---- The table.

// One call with one set of arguments. The buffer is the caller's: it starts
// as `given` (text or bytes the call reads, else untouched) and must end as
// `given` overwritten by `written` from its start.
struct Case {
    // Becomes the test's name once other characters are turned into '_', and must still be unique
    // then.
    std::string name;
    size_t buffer_size;
    Bytes given;
    // Runs long after the builder that made it has returned, so it must capture by value.
    std::function<int32_t(uint8_t* buffer)> call;
    int32_t result;
    std::vector<Bytes> frames;   // the requests the reader must see, in order
    std::vector<Bytes> replies;  // its answers, one per request
    // Left empty, it demands that the buffer ends exactly as given.
    Bytes written;
};

// The builders append to this one vector, and a test's parameter is an index into it, so nothing
// may be added once tests are registered.
std::vector<Case>& table() {
    static std::vector<Case> cases;
    return cases;
}
void add(Case c) { table().push_back(std::move(c)); }

// A read of count bytes from address on, 32 at a time, the reader answering
// with card bytes: the frames and replies, appended.
void chunked_read(int32_t address, int32_t count, uint8_t zone, Case& c, const Bytes& card) {
    // A count of 65 gives pieces of 32, 32 and 1 at address, address + 32 and address + 64; a
    // count of 0 gives none. Appending keeps any preparation frames already in the case in front.
    for (int32_t done = 0; done < count; done += 32) {
        const int32_t n = count - done < 32 ? count - done : 32;
        c.frames.push_back(read_request(address + done, static_cast<uint8_t>(n), zone));
        c.replies.push_back(fake::data_reply(slice(card, static_cast<size_t>(done), static_cast<size_t>(n))));
    }
}
// Each piece costs two frames, a header with address and count and then the data, and each of them
// is acknowledged. 33 bytes make four frames: header and data for 32, header and data for 1.
void chunked_write(int32_t address, const Bytes& bytes, uint8_t zone, Case& c) {
    for (size_t done = 0; done < bytes.size(); done += 32) {
        const size_t n = bytes.size() - done < 32 ? bytes.size() - done : 32;
        c.frames.push_back(fake::request(CMD_WRITE, address_block(address + static_cast<int32_t>(done), zone,
                                                                  static_cast<uint8_t>(n))));
        c.frames.push_back(fake::request(CMD_DATA, slice(bytes, done, n)));
        c.replies.push_back(OK);
        c.replies.push_back(OK);
    }
}

// ---- Handle-less memory calls: count 0 or more, any address.

void memory_call_cases() {
    using Call = std::function<int32_t(int32_t, int32_t, uint8_t*)>;
    const Call rd_bytes = [](int32_t a, int32_t n, uint8_t* b) { return rd_str(0x1205, a, n, b); };
    const Call rd_text = [](int32_t a, int32_t n, uint8_t* b) { return rd_asc(0x1205, a, n, reinterpret_cast<char*>(b)); };
    const Call wr_bytes = [](int32_t a, int32_t n, uint8_t* b) { return wr_str(0x1205, a, n, b); };
    const Call wr_text = [](int32_t a, int32_t n, uint8_t* b) { return wr_asc(0x1205, a, n, reinterpret_cast<char*>(b)); };
    // The calls above pass 0x1205 as the zone, and the frames must carry only its low byte.
    const uint8_t zone = 0x05;

    // The low 16 bits of -65536 are 0, so a call that narrowed its count would take it for an
    // empty request and return RC_OK instead of refusing it.
    for (int32_t count : {-1, INT32_MIN, -65536}) {
        for (auto [name, call] : {std::pair{"rd_str", rd_bytes}, {"rd_asc", rd_text}, {"wr_str", wr_bytes},
                                  {"wr_asc", wr_text}}) {
            // The buffer starts with card bytes for the readers too, so a refused read that stored
            // something would change them.
            add({std::string(name) + "_count_" + std::to_string(count), 16, card_bytes(16),
                 [call = call, count](uint8_t* b) { return call(0, count, b); }, RC_VERIFY, {}, {}, {}});
        }
    }
    // Zero sends nothing and touches nothing.
    add({"rd_str_count_0", 4, {}, [=](uint8_t* b) { return rd_bytes(0, 0, b); }, RC_OK, {}, {}, {}});
    add({"rd_asc_count_0", 4, {}, [=](uint8_t* b) { return rd_text(0, 0, b); }, RC_OK, {}, {}, {}});
    add({"wr_str_count_0", 4, card_bytes(4), [=](uint8_t* b) { return wr_bytes(0, 0, b); }, RC_OK, {}, {}, {}});
    // "zzzz" is not hex, so RC_OK shows that a count of 0 leaves the text unexamined.
    add({"wr_asc_count_0", 4, text_of("zzzz"), [=](uint8_t* b) { return wr_text(0, 0, b); }, RC_OK, {}, {}, {}});

    // Counts beyond the 64-byte work buffer (a piece's hex text); the
    // address carried modulo 65536 on the line; negative and 16-bit wrap
    // addresses as their low 16 bits.
    // Plain variables, not structured bindings: C++17 lambdas cannot capture those.
    for (const auto& count_at : {std::pair{32, 0}, {33, 0}, {64, 0x10}, {65, 0x10}, {300, 0x40}, {1100, 0},
                                 {40, 65535 - 20}, {3, -1}, {3, 65538}, {3, INT32_MIN}}) {
        // 32 fills one piece exactly and 33 needs a second one of 1 byte. The pair {40, 65515}
        // crosses the end of the address range: its second piece starts at 65547, which goes out
        // as 11.
        const int count = count_at.first;
        const int address = count_at.second;
        const Bytes card = card_bytes(static_cast<size_t>(count));
        const std::string where = "_count_" + std::to_string(count) + "_at_" + std::to_string(address);
        // A read starts with nothing given and must leave the card bytes. Frames and replies are
        // filled in by chunked_read before add takes its copy.
        Case bytes{"rd_str" + where, static_cast<size_t>(count), {},
                   [=](uint8_t* b) { return rd_bytes(address, count, b); }, RC_OK, {}, {}, card};
        chunked_read(address, count, zone, bytes, card);
        add(bytes);
        // The same frames as the raw read, but two characters per byte in the buffer. It has no
        // room for a terminating zero, which would land on the guard bytes and fail the test.
        Case text{"rd_asc" + where, 2 * static_cast<size_t>(count), {},
                  [=](uint8_t* b) { return rd_text(address, count, b); }, RC_OK, {}, {}, hex_of(card)};
        chunked_read(address, count, zone, text, card);
        add(text);
        // Nothing is listed as written, so the caller's data must come back unchanged from a
        // write.
        Case raw{"wr_str" + where, static_cast<size_t>(count), card,
                 [=](uint8_t* b) { return wr_bytes(address, count, b); }, RC_OK, {}, {}, {}};
        chunked_write(address, card, zone, raw);
        add(raw);
        // The frames must match those of wr_str: the hex text is turned into bytes before it is
        // cut into pieces.
        Case hex{"wr_asc" + where, 2 * static_cast<size_t>(count), hex_of(card),
                 [=](uint8_t* b) { return wr_text(address, count, b); }, RC_OK, {}, {}, {}};
        chunked_write(address, card, zone, hex);
        add(hex);
    }
    // Bad hex in the first or the last pair of a long text writes nothing.
    const Bytes long_text = hex_of(card_bytes(100));
    // With 100 bytes the last pair belongs to the fourth piece. As no frame at all may go out, the
    // whole text has to be checked before the first header is sent, not piece by piece.
    add({"wr_asc_bad_first_pair", 200, bad_first_pair(long_text), [=](uint8_t* b) { return wr_text(0, 100, b); },
         RC_VERIFY, {}, {}, {}});
    add({"wr_asc_bad_last_pair", 200, bad_last_pair(long_text), [=](uint8_t* b) { return wr_text(0, 100, b); },
         RC_VERIFY, {}, {}, {}});
}

// ---- Device-handle span readers and writers: signed 16-bit offset and length.

using DeviceSpan = int32_t (*)(int32_t offset, int32_t length, uint8_t* buffer);
// Describes a writer as well as a reader; the two differ in what the buffer means and in the
// preparation.
struct DeviceReader {
    const char* name;
    DeviceSpan call;
    // Requests expected before the first read, each answered with OK. Empty for the writers.
    std::vector<Bytes> preparation;
};

// Passes 7 as the handle and uses the function's name as the case name. The remaining arguments
// become the preparation. The lambda captures nothing, which is what lets it convert to a plain
// function pointer.
#define READER(name, ...) \
    DeviceReader{#name, [](int32_t o, int32_t n, uint8_t* b) { return name(7, o, n, b); }, {__VA_ARGS__}}
// Passes 3 as the zone, yet device_span_cases expects zone 0 in the frames: the argument must not
// reach the line.
#define ZONED_READER(name) \
    DeviceReader{#name, [](int32_t o, int32_t n, uint8_t* b) { return name(7, 3, o, n, b); }, {POWER_ON}}
// No preparation: a writer goes straight to its first write header, without a power-on.
#define WRITER(name) \
    DeviceReader{#name, [](int32_t o, int32_t n, uint8_t* b) { return name(7, o, n, b); }, {}}
// As with the zoned readers, the 3 must not appear in the frames.
#define ZONED_WRITER(name) \
    DeviceReader{#name, [](int32_t o, int32_t n, uint8_t* b) { return name(7, 3, o, n, b); }, {}}

// Only srd_4442 and srd_24c64 expect a select after the power-on; the others go on to read at
// once.
const std::vector<DeviceReader>& device_readers() {
    static const std::vector<DeviceReader> readers = {
        READER(srd_4442, POWER_ON, SELECT_4442), READER(srd_24c64, POWER_ON, SELECT_24C64),
        READER(srd_4432, POWER_ON), READER(srd_24c01a, POWER_ON), READER(srd_24c02, POWER_ON),
        READER(srd_24c04, POWER_ON), READER(srd_24c08, POWER_ON), READER(srd_24c16, POWER_ON),
        READER(srd_93c46, POWER_ON), READER(srd_93c46a, POWER_ON), READER(srd_eeprom, POWER_ON),
        READER(srd_4404, POWER_ON), READER(srd_4406, POWER_ON), READER(srd_4418, POWER_ON),
        READER(srd_4428, POWER_ON), ZONED_READER(srd_102), ZONED_READER(srd_1604), ZONED_READER(srd_1604b),
        ZONED_READER(srd_45d041), ZONED_READER(srd_ssf1101)};
    return readers;
}
// The pwr_ calls are held to the same CMD_WRITE frames as the swr_ calls.
const std::vector<DeviceReader>& device_writers() {
    static const std::vector<DeviceReader> writers = {
        WRITER(swr_4442), WRITER(pwr_4442), WRITER(swr_4428), WRITER(swr_4432), WRITER(swr_24c01a),
        WRITER(swr_24c02), WRITER(swr_24c04), WRITER(swr_24c08), WRITER(swr_24c16), WRITER(swr_24c64),
        WRITER(swr_93c46), WRITER(swr_93c46a), WRITER(swr_eeprom), WRITER(swr_4404), WRITER(swr_4406),
        WRITER(swr_4418), WRITER(pwr_4418), WRITER(pwr_4428), WRITER(pwr_4432), ZONED_WRITER(swr_102),
        ZONED_WRITER(swr_1604), ZONED_WRITER(swr_1604b), ZONED_WRITER(swr_45d041), ZONED_WRITER(swr_ssf1101)};
    return writers;
}

void device_span_cases() {
    struct Length {
        int32_t argument;
        int32_t meant;  // its low 16 bits, signed; negative is refused
    };
    // 65538 is 0x10002, so 2 is meant. INT32_MIN + 1 is 0x80000001 and means 1: it is negative in
    // 32 bits but accepted, so the sign may only be tested after narrowing. 32768 goes the other
    // way, positive as passed and refused as -32768.
    const Length lengths[] = {{-1, -1}, {32768, -32768}, {0xFFFF, -1}, {INT32_MIN + 1, 1},
                              {0, 0},   {65536, 0},      {65538, 2},   {33, 33}};
    for (const DeviceReader& r : device_readers()) {
        for (Length length : lengths) {
            const std::string name = std::string(r.name) + "_length_" + std::to_string(length.argument);
            if (length.meant < 0) {
                // Refused before even the power-on.
                add({name, 16, {}, [=](uint8_t* b) { return r.call(0, length.argument, b); }, RC_VERIFY, {}, {}, {}});
                continue;
            }
            const Bytes card = card_bytes(static_cast<size_t>(length.meant));
            // The frames start out as the preparation, so a length of 0 still expects the power-on
            // and any select, followed by no read.
            Case c{name, static_cast<size_t>(length.meant), {},
                   [=](uint8_t* b) { return r.call(0x40, length.argument, b); }, RC_OK, r.preparation, {}, card};
            // One OK for each preparation frame. This has to come before chunked_read, which
            // appends the data replies, because the fake port hands out answers in order.
            c.replies.assign(r.preparation.size(), OK);
            chunked_read(0x40, length.meant, 0, c, card);
            add(c);
        }
        // The offset is the low 16 bits, signed, and carried on in 32 bits.
        for (auto [offset, meant] : {std::pair{0xFFFF, -1}, {65538, 2}, {-32768, -32768}, {32767, 32767}}) {
            // 40 bytes make two pieces, so the step past the first is tested too: from an offset
            // of 0xFFFF, meaning -1, the pieces go out at 65535 and 31.
            const Bytes card = card_bytes(40);
            Case c{std::string(r.name) + "_offset_" + std::to_string(offset), 40, {},
                   [=, off = offset](uint8_t* b) { return r.call(off, 40, b); }, RC_OK, r.preparation, {}, card};
            c.replies.assign(r.preparation.size(), OK);
            chunked_read(meant, 40, 0, c, card);
            add(c);
        }
    }
    for (const DeviceReader& w : device_writers()) {
        for (Length length : lengths) {
            const std::string name = std::string(w.name) + "_length_" + std::to_string(length.argument);
            // Refused and zero lengths get a buffer of 16 bytes, so there is something to send if
            // the length is misread.
            const Bytes card = card_bytes(length.meant > 0 ? static_cast<size_t>(length.meant) : 16);
            if (length.meant < 0) {
                add({name, 16, card, [=](uint8_t* b) { return w.call(0, length.argument, b); }, RC_VERIFY, {}, {}, {}});
                continue;
            }
            // The offset 0xFFFF means -1, which is why the frames below start from -1. A length of
            // 33 writes 32 bytes at 65535 and 1 byte at 31.
            Case c{name, card.size(), card, [=](uint8_t* b) { return w.call(0xFFFF, length.argument, b); }, RC_OK,
                   {}, {}, {}};
            chunked_write(-1, slice(card, 0, static_cast<size_t>(length.meant)), 0, c);
            add(c);
        }
    }
    // The largest good length: 32767 bytes, 1024 pieces.
    const Bytes whole = card_bytes(32767);
    // The last piece is a short one: 1023 full pieces cover 32736 bytes and 31 remain. The two OKs
    // answer the power-on and the select.
    Case largest{"srd_24c64_length_32767", whole.size(), {}, [](uint8_t* b) { return srd_24c64(0, 0, 32767, b); },
                 RC_OK, {POWER_ON, SELECT_24C64}, {OK, OK}, whole};
    chunked_read(0, 32767, 0, largest, whole);
    add(largest);
    Case largest_write{"swr_24c64_length_32767", whole.size(), whole,
                       [](uint8_t* b) { return swr_24c64(0, 0, 32767, b); }, RC_OK, {}, {}, {}};
    // Each piece takes a header and a data frame, so this case expects 2048 frames.
    chunked_write(0, whole, 0, largest_write);
    add(largest_write);
}

// ---- Codes and keys: raw or hex, with their work-buffer limits.

Bytes code_block(uint8_t zone, uint8_t length) { return {zone, 0, 0, length}; }

// A header-and-data exchange, both acknowledged.
void two_phase(Case& c, uint8_t command, const Bytes& block, const Bytes& payload) {
    // Replaces the case's frames and replies rather than appending, so it suits only a case that
    // has none yet. An empty payload still gives a data frame, which is what a length of 0
    // expects.
    c.frames = {fake::request(command, block), fake::request(CMD_DATA, payload)};
    c.replies = {OK, OK};
}

void code_cases() {
    using TextCall = std::function<int32_t(int32_t length, const char* text)>;
    struct HexCall {
        const char* name;
        uint8_t command;
        uint8_t zone;
        int32_t largest;
        TextCall call;
    };
    // Both calls are given 0x122 as the zone, and the header must hold only its low byte, 0x22.
    std::vector<HexCall> hex_calls = {
        {"chk_sc", CMD_CHECK_CODE, 0x22, 10, [](int32_t n, const char* t) { return chk_sc(0x122, n, t); }},
        {"chk_erk", CMD_CHECK_ERASE_KEY, 0x22, 10, [](int32_t n, const char* t) { return chk_erk(0x122, n, t); }},
    };
// The handle 9 must not reach the line: the expected block has zone 0.
#define PRESENTER(fn) {#fn, CMD_CHECK_CODE, 0, 10, [](int32_t n, const char* t) { return fn(9, n, t); }}
    for (HexCall h : std::vector<HexCall>{PRESENTER(csc_4442), PRESENTER(csc_4428), PRESENTER(csc_4406),
                                          PRESENTER(csc_4404), PRESENTER(csc_1604), PRESENTER(csc_1604b),
                                          PRESENTER(csc_102)})
        hex_calls.push_back(h);
#undef PRESENTER

    for (const HexCall& h : hex_calls) {
        // Tells the csc_ calls from the chk_ calls by the second letter of the name. A call added
        // to the list is sorted by its name alone.
        const bool sixteen_bit = h.name[0] == 'c' && h.name[1] == 's';
        // Pairs of the argument and the length it stands for, with -1 for a refusal. The length
        // counts bytes, not characters, so 20, the number of characters in a 10-byte code, is
        // refused.
        std::vector<std::pair<int32_t, int32_t>> lengths = {{0, 0}, {10, 10}, {11, -1}, {-1, -1}, {20, -1}};
        // 65546 is 65536 + 10. The csc_ calls keep the low 16 bits and accept it as 10, while the
        // chk_ calls look at the whole number and refuse it.
        if (sixteen_bit) lengths.insert(lengths.end(), {{65546, 10}, {65547, -1}, {65536, 0}, {0xFFFF, -1}});
        else lengths.insert(lengths.end(), {{65546, -1}, {INT32_MIN, -1}});
        for (auto [argument, meant] : lengths) {
            const std::string name = std::string(h.name) + "_length_" + std::to_string(argument);
            // A refused length still comes with ten bytes of good hex, so the refusal can only be
            // due to the length.
            const Bytes code = card_bytes(meant > 0 ? static_cast<size_t>(meant) : 10);
            const Bytes text = hex_of(code);
            TextCall call = h.call;
            Case c{name, text.size(), text,
                   [call, argument = argument](uint8_t* b) { return call(argument, reinterpret_cast<char*>(b)); },
                   meant < 0 ? RC_VERIFY : RC_OK, {}, {}, {}};
            // Only an accepted length expects frames; a refused one keeps both lists empty.
            if (meant >= 0)
                two_phase(c, h.command, code_block(h.zone, static_cast<uint8_t>(meant)),
                          slice(code, 0, static_cast<size_t>(meant)));
            add(c);
        }
        const Bytes text = hex_of(card_bytes(10));
        // The bad characters sit at positions 1 and 18 of 20. Neither may let a header out, so the
        // text has to be decoded in full first.
        for (auto [how, bad] : {std::pair{"first", bad_first_pair(text)}, {"last", bad_last_pair(text)}}) {
            TextCall call = h.call;
            add({std::string(h.name) + "_bad_" + how + "_pair", bad.size(), bad,
                 [call](uint8_t* b) { return call(10, reinterpret_cast<char*>(b)); }, RC_VERIFY, {}, {}, {}});
        }
    }

    // Raw codes: chk_sc_str reads its length from the low 8 bits, signed.
    for (auto [argument, meant] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {20, 20}, {21, -1}, {-1, -1}, {0x103, 3}, {0x114, 20}, {0x80, -1}, {0xFF, -1}}) {
        // 0x114 is 276, but its low byte 0x14 means 20 and is accepted. 0x80 means -128 and is
        // refused.
        const Bytes code = card_bytes(meant > 0 ? static_cast<size_t>(meant) : 20);
        Case c{"chk_sc_str_length_" + std::to_string(argument), code.size(), code,
               [argument = argument](uint8_t* b) { return chk_sc_str(0x33, argument, b); },
               meant < 0 ? RC_VERIFY : RC_OK, {}, {}, {}};
        if (meant >= 0)
            two_phase(c, CMD_CHECK_CODE, code_block(0x33, static_cast<uint8_t>(meant)),
                      slice(code, 0, static_cast<size_t>(meant)));
        add(c);
    }
    for (auto [argument, meant] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {20, 20}, {21, -1}, {-1, -1}, {0x103, -1}, {INT32_MIN, -1}}) {
        // This call does not narrow its length: 0x103 is 259 here and refused, while chk_sc_str
        // takes the same argument as 3.
        const Bytes key = card_bytes(meant > 0 ? static_cast<size_t>(meant) : 20);
        Case c{"chk_erk_str_length_" + std::to_string(argument), key.size(), key,
               [argument = argument](uint8_t* b) { return chk_erk_str(0x33, argument, b); },
               meant < 0 ? RC_VERIFY : RC_OK, {}, {}, {}};
        if (meant >= 0)
            two_phase(c, CMD_CHECK_ERASE_KEY, code_block(0x33, static_cast<uint8_t>(meant)),
                      slice(key, 0, static_cast<size_t>(meant)));
        add(c);
    }

    // Changing a code: 0 to 255 bytes, the count in one byte of the block.
    for (bool hex : {false, true}) {
        const char* name = hex ? "cpwr_asc" : "cpwr_str";
        for (auto [argument, meant] : std::vector<std::pair<int32_t, int32_t>>{
                 {0, 0}, {255, 255}, {256, -1}, {-1, -1}, {65536 + 3, -1}, {1100, -1}}) {
            const Bytes code = card_bytes(meant > 0 ? static_cast<size_t>(meant) : 8);
            // The length argument counts bytes in both forms, so 255 goes with 510 characters of
            // hex text.
            const Bytes given = hex ? hex_of(code) : code;
            // The address 0x10130 must go out as 0x0130. A length of 65539 is refused, not cut to
            // 3.
            Case c{std::string(name) + "_length_" + std::to_string(argument), given.size(), given,
                   [hex, argument = argument](uint8_t* b) {
                       return hex ? cpwr_asc(2, 0x10130, argument, reinterpret_cast<char*>(b))
                                  : cpwr_str(2, 0x10130, argument, b);
                   },
                   meant < 0 ? RC_VERIFY : RC_OK, {}, {}, {}};
            // Unlike the memory writes, even 255 bytes travel in a single data frame; nothing is
            // split into pieces of 32.
            if (meant >= 0)
                two_phase(c, CMD_CHANGE_CODE, address_block(0x0130, 2, static_cast<uint8_t>(meant)),
                          slice(code, 0, static_cast<size_t>(meant)));
            add(c);
        }
    }
    // At the largest length the bad last pair starts at character 508 of 510, so checking has to
    // reach the very end.
    const Bytes change_text = hex_of(card_bytes(255));
    for (auto [how, bad] : {std::pair{"first", bad_first_pair(change_text)}, {"last", bad_last_pair(change_text)}})
        add({std::string("cpwr_asc_bad_") + how + "_pair", bad.size(), bad,
             [](uint8_t* b) { return cpwr_asc(0, 0, 255, reinterpret_cast<char*>(b)); }, RC_VERIFY, {}, {}, {}});

    // Security code writers: always six characters.
    using Writer = std::function<int32_t(const char*)>;
    std::vector<std::pair<const char*, Writer>> writers = {{"wr_sc", [](const char* t) { return wr_sc(t); }}};
// Passes 1 and 65538 ahead of the text. The expected block is {0, 0, 0, 3} for each writer, so
// neither number may show up in the frames.
#define CODE_WRITER(fn) writers.push_back({#fn, [](const char* t) { return fn(1, 65538, t); }})
    CODE_WRITER(wsc_4442); CODE_WRITER(wsc_4428); CODE_WRITER(wsc_4406); CODE_WRITER(wsc_4404);
    CODE_WRITER(wsc_1604); CODE_WRITER(wsc_1604b); CODE_WRITER(wsc_102);
#undef CODE_WRITER
    // The bytes that "a1B20c" stands for; the mixed case checks that digits of either case are
    // read.
    const Bytes code = {0xA1, 0xB2, 0x0C};
    for (const auto& [name, writer] : writers) {
        Writer w = writer;
        // The buffer holds exactly six characters and no terminating zero, so a writer must not
        // look for one.
        Case good{std::string(name) + "_good", 6, text_of("a1B20c"), [w](uint8_t* b) { return w(reinterpret_cast<char*>(b)); },
                  RC_OK, {}, {}, {}};
        two_phase(good, CMD_WRITE_CODE, {0, 0, 0, 3}, code);
        add(good);
        for (auto [how, bad] : {std::pair{"first", text_of("a1B20c")}, {"last", text_of("a1B20c")}}) {
            // Both entries start as the good text and are spoiled here, giving "agB20c" and
            // "a1B2:c".
            bad = std::string(how) == "first" ? bad_first_pair(bad) : bad_last_pair(bad);
            add({std::string(name) + "_bad_" + how + "_pair", 6, bad,
                 [w](uint8_t* b) { return w(reinterpret_cast<char*>(b)); }, RC_VERIFY, {}, {}, {}});
        }
    }
}

// ---- Protection bits: count 0 to 255.

void protection_cases() {
    for (auto [argument, meant] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {1, 1}, {255, 255}, {256, -1}, {-1, -1}, {65536 + 1, -1}, {1024, -1}, {INT32_MIN, -1}}) {
        Bytes bits(meant > 0 ? static_cast<size_t>(meant) : 0);
        Bytes chars;
        for (size_t i = 0; i < bits.size(); ++i) {
            // Every third byte is 0 and the others are their own index, so any nonzero byte has to
            // become '1', not just the value 1. The first five bytes 0, 1, 2, 0, 4 must read
            // "01101".
            bits[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i);
            chars.push_back(bits[i] == 0 ? '0' : '1');
        }
        // An accepted count above 0 gets a buffer of exactly that many characters, so a
        // terminating zero would hit the guard bytes.
        Case c{"rd_pmbit_count_" + std::to_string(argument), meant > 0 ? static_cast<size_t>(meant) : 8, {},
               [argument = argument](uint8_t* b) { return rd_pmbit(4, 0x10020, argument, reinterpret_cast<char*>(b)); },
               meant < 0 ? RC_VERIFY : RC_OK, {}, {}, chars};
        if (meant >= 0) {
            // One request covers even 255 bits. A count of 0 still sends one and gets an empty
            // data reply, unlike rd_str, which sends nothing.
            c.frames = {fake::request(CMD_READ_PROTECT, address_block(0x20, 4, static_cast<uint8_t>(meant)))};
            c.replies = {fake::data_reply(bits)};
        }
        add(c);
    }
}

// ---- Cipher calls: a count of groups, a key and data as hex text.

void cipher_cases() {
    using Cipher = int32_t (*)(int32_t, const char*, char*);
    const Bytes data = text_of("00112233445566778899aabbccddeeff0011");  // 6 groups
    for (auto [name, cipher] : {std::pair<const char*, Cipher>{"encryp_asc", encryp_asc}, {"unencryp_asc", unencryp_asc}}) {
        Cipher f = cipher;
        // Here a count of 0 or less is no error: the call returns RC_OK and changes nothing, where
        // the memory calls refuse a negative count.
        for (int32_t count : {0, -1, INT32_MIN})
            add({std::string(name) + "_count_" + std::to_string(count), data.size(), data,
                 [f, count](uint8_t* b) { return f(count, "A1B2C3", reinterpret_cast<char*>(b)); }, RC_OK, {}, {}, {}});
        // A bad key must be found before any group is converted, so the data stays as it was.
        for (const char* key : {"g1B2C3", "A1B2C:", "A1B2C"})  // the last: a zero byte as its sixth character
            add({std::string(name) + "_bad_key_" + key, data.size(), data,
                 [f, key](uint8_t* b) { return f(6, key, reinterpret_cast<char*>(b)); }, RC_VERIFY, {}, {}, {}});
        add({std::string(name) + "_bad_first_group", data.size(), bad_first_pair(data),
             [f](uint8_t* b) { return f(6, "A1B2C3", reinterpret_cast<char*>(b)); }, RC_VERIFY, {}, {}, {}});
        // A bad last group: the five before it are converted, it is not.
        Bytes converted = bad_last_pair(data);
        // The expected text comes from the cipher itself, run on the first five groups while the
        // table is built. The case therefore checks where conversion stops, not whether the cipher
        // is right.
        f(5, "A1B2C3", reinterpret_cast<char*>(converted.data()));
        // Five groups are 30 characters. The last six, "ff00:1", must stay as given.
        add({std::string(name) + "_bad_last_group", data.size(), bad_last_pair(data),
             [f](uint8_t* b) { return f(6, "A1B2C3", reinterpret_cast<char*>(b)); }, RC_VERIFY, {}, {}, slice(converted, 0, 30)});
    }
}

// ---- Guest card text: 192 characters and a code of 6, checked before any frame.

void guest_card_cases() {
    Bytes block0 = card_bytes(32);
    for (int i = 14; i <= 20; ++i) block0[static_cast<size_t>(i)] = 0;
    // Has to follow the loop above, which clears byte 15 along with its neighbours.
    block0[15] = 0x14;
    Bytes block1 = card_bytes(32, 0x50), record = card_bytes(32, 0x60);
    block1[0] = 0;
    record[0] = 0x14;
    // Three blocks of 32 bytes make the 192 characters: block0, then block1, then record.
    Bytes text = hex_of(block0);
    for (const Bytes* b : {&block1, &record}) {
        const Bytes t = hex_of(*b);
        text.insert(text.end(), t.begin(), t.end());
    }
    const Bytes code = text_of("A1B2C3");
    add({"msguestcard_bad_first_pair", 192, bad_first_pair(text),
         [code](uint8_t* b) { return msguestcard(reinterpret_cast<char*>(b), reinterpret_cast<const char*>(code.data())); },
         RC_VERIFY, {}, {}, {}});
    // The bad character is number 190, in the third block, so all three blocks must be checked
    // before the first frame.
    add({"msguestcard_bad_last_pair", 192, bad_last_pair(text),
         [code](uint8_t* b) { return msguestcard(reinterpret_cast<char*>(b), reinterpret_cast<const char*>(code.data())); },
         RC_VERIFY, {}, {}, {}});
    // The roles change here: the guarded buffer holds the code, and the good card text is captured
    // by the lambda.
    for (auto [how, bad] : {std::pair{"first", bad_first_pair(code)}, {"last", bad_last_pair(code)}})
        add({std::string("msguestcard_code_bad_") + how + "_pair", 6, bad,
             [text](uint8_t* b) {
                 return msguestcard(reinterpret_cast<const char*>(text.data()), reinterpret_cast<char*>(b));
             },
             RC_VERIFY, {}, {}, {}});
}

// ---- Identification texts: at most the text's size is copied.

void identification_cases() {
    using Copy = int32_t (*)(int32_t, int32_t, unsigned char*);
    // sizeof covers the whole array, so a terminating zero that belongs to it counts as part of
    // the text to be copied.
    const Bytes version(VERSION_TEXT, VERSION_TEXT + sizeof VERSION_TEXT);
    const Bytes device(DEVICE_ID_TEXT, DEVICE_ID_TEXT + sizeof DEVICE_ID_TEXT);
    // Four of the five calls must give the same device text; srd_ver alone has its own.
    const std::tuple<const char*, Copy, Bytes> texts[] = {{"srd_ver", srd_ver, version},  {"srd_snr", srd_snr, device},
                                                          {"srd_dvsc", srd_dvsc, device}, {"swr_dvsc", swr_dvsc, device},
                                                          {"cmp_dvsc", cmp_dvsc, device}};
    for (const auto& [name, copy, whole] : texts) {
        const int32_t size = static_cast<int32_t>(whole.size());
        for (auto [argument, meant] : std::vector<std::pair<int32_t, int32_t>>{
                 {0, 0}, {1, 1}, {size, size}, {size + 1, size}, {1100, size}, {65536 + 5, 5}, {-1, -1}, {0x8000, -1}}) {
            Copy f = copy;
            // The buffer is as large as the narrowed length, not the text. With 1100 only the text
            // may be written and the rest must stay untouched; 65541 means 5 and copies five
            // bytes. No call here may send a frame.
            add({std::string(name) + "_length_" + std::to_string(argument), meant > 0 ? static_cast<size_t>(argument & 0xFFFF) : 8,
                 {}, [f, argument = argument](uint8_t* b) { return f(3, argument, b); }, meant < 0 ? RC_VERIFY : RC_OK,
                 {}, {}, meant > 0 ? slice(whole, 0, static_cast<size_t>(meant)) : Bytes{}});
        }
    }
}

const std::vector<Case>& all_cases() {
    // Filled once, on first use, and in a fixed order. The test count, the test names and the test
    // bodies all index the same table and so agree with one another.
    if (table().empty()) {
        memory_call_cases();
        device_span_cases();
        code_cases();
        protection_cases();
        cipher_cases();
        guest_card_cases();
        identification_cases();
    }
    return table();
}

// ---- The test.

class BadInput : public LinkTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BadInput, GivesTheDocumentedResultSendsWhatItMayAndWritesNothingBeyond) {
    const Case& c = all_cases()[GetParam()];
    open_reader();
    // The answers are queued before the call because the reader replies while the call is running,
    // one answer to each frame.
    for (const Bytes& reply : c.replies) port().answer(reply);
    CallerBuffer buffer(c.buffer_size);
    // Bytes beyond the given ones keep the fill that CallerBuffer put there.
    for (size_t i = 0; i < c.given.size() && i < c.buffer_size; ++i) buffer.data()[i] = c.given[i];

    // Lays written over given. For a bad last cipher group, 30 of 36 characters are replaced and
    // six stay. For a read, given is empty and the vector first grows to the size of written.
    Bytes expected(c.given.begin(), c.given.end());
    if (expected.size() < c.written.size()) expected.resize(c.written.size());
    for (size_t i = 0; i < c.written.size(); ++i) expected[i] = c.written[i];

    // Must come before the other two checks, which look at what the call has left behind.
    EXPECT_EQ(c.call(buffer.data()), c.result);
    EXPECT_EQ(frames(), c.frames);
    // Compares the guard bytes on both sides as well, so a write just outside the buffer fails
    // here.
    EXPECT_EQ(buffer.all(), buffer.holding(expected));
}

// Asking for the size builds the whole table, so the builders run before the first test does.
INSTANTIATE_TEST_SUITE_P(Limits, BadInput, ::testing::Range<size_t>(0, all_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = all_cases()[info.param].name;
                             // GoogleTest accepts only letters, digits and '_' in a test name.
                             // "rd_str_count_-1" becomes "rd_str_count__1", and the keys "A1B2C:"
                             // and "A1B2C" still give different names.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- Port indices: 0 to 7; the device-style opens read the low 16 bits.

struct IndexCase {
    // Used as the test name unchanged, so it may hold only letters, digits and '_'.
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    // The ports the call must open, in order; empty when the index is refused, as no port may then
    // be tried.
    std::vector<std::string> opened;
};

// Test listings show the case by its name, not as raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

// Built on LinkTest rather than OpenReaderTest, so no port is open yet and opened_names lists only
// what the call itself opens.
class PortIndex : public LinkTest, public ::testing::WithParamInterface<IndexCase> {};

// Opening must not talk to the reader, so no frame is expected even on success.
TEST_P(PortIndex, OpensOnlyComOneToEight) {
    const IndexCase& c = GetParam();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(port().opened_names, c.opened);
    EXPECT_TRUE(frames().empty());
}

// 65538 keeps 2 in its low 16 bits and opens COM3, while 65544 keeps 8 and is refused. init_com
// looks at the whole number, so 65536 is refused there, though auto_init takes it as 0 and opens
// COM1. The device-style opens report success as RC_DEVICE_OPEN, not RC_OK.
INSTANTIATE_TEST_SUITE_P(
    Limits, PortIndex,
    ::testing::Values(IndexCase{"init_com_0", [] { return init_com(0); }, RC_OK, {"COM1"}},
                      IndexCase{"init_com_7", [] { return init_com(7); }, RC_OK, {"COM8"}},
                      IndexCase{"init_com_8", [] { return init_com(8); }, RC_LINK, {}},
                      IndexCase{"init_com_minus_1", [] { return init_com(-1); }, RC_LINK, {}},
                      IndexCase{"init_com_65536", [] { return init_com(65536); }, RC_LINK, {}},
                      IndexCase{"ic_init_7", [] { return ic_init(7, 0); }, RC_DEVICE_OPEN, {"COM8"}},
                      IndexCase{"ic_init_8", [] { return ic_init(8, 0); }, RC_LINK, {}},
                      IndexCase{"ic_init_minus_1", [] { return ic_init(-1, 0); }, RC_LINK, {}},
                      IndexCase{"ic_init_65538", [] { return ic_init(65538, 0); }, RC_DEVICE_OPEN, {"COM3"}},
                      IndexCase{"ic_init_65544", [] { return ic_init(65544, 0); }, RC_LINK, {}},
                      IndexCase{"auto_init_65536", [] { return auto_init(65536, 9); }, RC_DEVICE_OPEN, {"COM1"}},
                      IndexCase{"auto_init_0x8000", [] { return auto_init(0x8000, 9); }, RC_LINK, {}}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

}  // namespace
