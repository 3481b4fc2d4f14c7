// The frame text shared by the frame log and the simulator's trace: what
// each request means, numbers as they are, and lines cut at the end of the
// caller's buffer, never written past it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "fake_port.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

using namespace tavrix;
using fake::Bytes;

namespace {

using Writer = std::function<void(TextBuffer*)>;

// What the writer puts in a buffer large enough for all of it.
std::string written_whole(const Writer& write) {
    std::vector<char> chars(8192);
    TextBuffer text = text_buffer(chars.data(), static_cast<uint32_t>(chars.size()));
    write(&text);
    return std::string(chars.data(), text.length);
}

struct Meaning {
    const char* name;
    Bytes frame;
    int32_t header;
    bool length_known;
    const char* text;
};

TEST(FrameText, EachRequestKindReadsAsWhatItAsks) {
    const Bytes block = {0x34, 0x12, 0x02, 0x20};
    const Meaning meanings[] = {
        {"echo", fake::request(CMD_ECHO, {0x5A}), NO_HEADER, true, "value 0x5A"},
        {"select", fake::request(CMD_SELECT, {CARD_102}), NO_HEADER, true, "card type 102"},
        {"power on", fake::request(CMD_POWER, {POWER_ON_ARG}), NO_HEADER, true, "on"},
        {"power off", fake::request(CMD_POWER, {POWER_OFF_ARG}), NO_HEADER, true, "off"},
        {"power, another argument", fake::request(CMD_POWER, {7}), NO_HEADER, true, "argument 7"},
        {"beep", fake::request(CMD_BEEP, {200}), NO_HEADER, true, "value 200"},
        {"stop", fake::request(CMD_STOP, {'h', 'a', 'l', 't'}), NO_HEADER, true, "\"halt\""},
        {"card out", fake::request(CMD_CARD_OUT, {'e', 'j'}), NO_HEADER, true, "\"ej\""},
        {"fuse, a byte not printable", fake::request(CMD_FUSE, {'b', 0x01, 'r', 'n'}), NO_HEADER, true,
         "\"b.rn\""},
        {"handshake", fake::request(CMD_HANDSHAKE, {0x5A, 0xA5, 0x3C, 0xC3}), NO_HEADER, true, "\"Z.<.\""},
        {"read", fake::request(CMD_READ, block), NO_HEADER, true, "zone 2 address 0x1234 count 32"},
        {"write", fake::request(CMD_WRITE, block), NO_HEADER, true, "zone 2 address 0x1234 count 32"},
        {"erase", fake::request(CMD_ERASE, block), NO_HEADER, true, "zone 2 address 0x1234 value 32"},
        {"change code", fake::request(CMD_CHANGE_CODE, block), NO_HEADER, true, "zone 2 address 0x1234 count 32"},
        {"read protection", fake::request(CMD_READ_PROTECT, block), NO_HEADER, true,
         "zone 2 address 0x1234 count 32"},
        {"check code", fake::request(CMD_CHECK_CODE, {1, 0, 0, 3}), NO_HEADER, true, "zone 1 length 3"},
        {"check erase key", fake::request(CMD_CHECK_ERASE_KEY, {4, 0, 0, 6}), NO_HEADER, true, "zone 4 length 6"},
        {"write code", fake::request(CMD_WRITE_CODE, {0, 0, 0, 3}), NO_HEADER, true, "count 3"},
        {"read security", fake::request(CMD_READ_SECURITY, {0, 0, 0, 4}), NO_HEADER, true, "count 4"},
        {"data of a write", fake::request(CMD_DATA, Bytes(5, 0x11)), CMD_WRITE, true, "5 bytes for WRITE"},
        {"data of a code", fake::request(CMD_DATA, Bytes(3, 0x11)), CMD_CHECK_CODE, true, "3 bytes for CHECK_CODE"},
        {"data of an unknown header", fake::request(CMD_DATA, {}), 200, true, "0 bytes for CMD_200"},
        {"data without a header", fake::request(CMD_DATA, {1}), NO_HEADER, true, "1 bytes for no header"},
        {"data, length untold", fake::request(CMD_DATA, {1}), NO_HEADER, false,
         "data without a header, length unknown"},
        {"unknown command", fake::request(99, {1, 2}), NO_HEADER, false, "unknown command, length unknown"},
        {"a block too short for its command", fake::request(CMD_READ, {1, 2}), NO_HEADER, true, ""},
        {"only the lead", {0x80}, NO_HEADER, true, ""},
    };
    for (const Meaning& m : meanings) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(written_whole([&](TextBuffer* t) {
                      add_request_meaning(t, m.frame.data(), static_cast<uint32_t>(m.frame.size()), m.header,
                                          m.length_known);
                  }),
                  m.text);
    }
}

TEST(FrameText, NumbersPrintAsTheyAre) {
    const struct {
        const char* name;
        Writer write;
        const char* text;
    } numbers[] = {
        {"zero", [](TextBuffer* t) { add_signed(t, 0); }, "0"},
        {"minus one", [](TextBuffer* t) { add_signed(t, -1); }, "-1"},
        {"the most negative", [](TextBuffer* t) { add_signed(t, INT32_MIN); }, "-2147483648"},
        {"the largest", [](TextBuffer* t) { add_signed(t, INT32_MAX); }, "2147483647"},
        {"unsigned, widest", [](TextBuffer* t) { add_decimal(t, UINT32_MAX, 12); }, "  4294967295"},
        {"hex padded", [](TextBuffer* t) { add_hex(t, 0x1A, 4); }, "0x001A"},
        {"hex above 16 bits", [](TextBuffer* t) { add_hex(t, 0x12345, 4); }, "0x12345"},
        {"hex of all 32 bits", [](TextBuffer* t) { add_hex(t, 0xFFFFFFFEu, 2); }, "0xFFFFFFFE"},
        {"hex zero", [](TextBuffer* t) { add_hex(t, 0, 0); }, "0x0"},
        {"a command outside the set", [](TextBuffer* t) { add_command_name(t, 14); }, "CMD_14"},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(written_whole(n.write), n.text);
    }
}

// The longest lines the log and the trace write: whatever the buffer's
// size, the text is the whole line's start, terminated inside the buffer.
TEST(FrameText, ALineIsCutAtTheEndOfItsBufferAndNeverWrittenPast) {
    Bytes reply = fake::data_reply(Bytes(64, 0xC5));
    bool hidden[80] = {};
    for (size_t i = 10; i < 20; ++i) hidden[i] = true;
    const std::string device(300, 'd');
    const std::string path = "/var/log/" + std::string(1000, 'p') + ".log";
    const struct {
        const char* name;
        Writer write;
    } lines[] = {
        {"a 64-byte reply with every detail",
         [&](TextBuffer* t) {
             add_frame_line(t, READER_TO_HOST, "data reply", "check BAD", "64 of 67 bytes came", reply.data(),
                            static_cast<uint32_t>(reply.size()), hidden);
         }},
        {"a request and its meaning",
         [&](TextBuffer* t) {
             const Bytes frame = fake::request(CMD_READ, {0xFF, 0xFF, 0xFF, 0xFF});
             add_request_meaning(t, frame.data(), static_cast<uint32_t>(frame.size()), NO_HEADER, true);
             add_reply_kind(t, reply.data(), 3);
             add_reply_details(t, reply.data(), 40, 67, "came");
         }},
        {"a long device name", [&](TextBuffer* t) {
             add_text(t, "-- COM1: ");
             add_padded(t, device.c_str(), 400);
             add_decimal(t, UINT32_MAX, 20);
         }},
        {"a long path", [&](TextBuffer* t) {
             add_text(t, "-- the log goes on in ");
             add_text(t, path.c_str());
             add_signed(t, INT32_MIN);
             add_hex(t, 0xFFFFFFFFu, 8);
         }},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        const std::string whole = written_whole(l.write);
        ASSERT_GT(whole.size(), 60u);
        for (uint32_t size = 1; size <= whole.size() + 2; ++size) {
            CallerBuffer buffer(size);
            TextBuffer text = text_buffer(buffer.text(), size);
            l.write(&text);
            const size_t kept = std::min<size_t>(whole.size(), size - 1);
            ASSERT_TRUE(buffer.guards_intact()) << "size " << size;
            ASSERT_EQ(text.length, kept) << "size " << size;
            ASSERT_EQ(std::string(buffer.text(), kept), whole.substr(0, kept)) << "size " << size;
            ASSERT_EQ(buffer.text()[kept], '\0') << "size " << size;
        }
    }
}

}  // namespace
