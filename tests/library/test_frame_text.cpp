// The frame text shared by the frame log and the simulator's trace: what
// each request means, numbers as they are, lines cut at the end of the
// caller's buffer, never written past it, and lines read back into the
// fields they were written from.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caller_buffer.h"
#include "fake_port.h"
#include "link/frame_log.h"
#include "link_fixture.h"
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

// ---- Reading lines back.

std::string text_of(const std::string& line, TextSpan span) { return line.substr(span.start, span.length); }

LogLine parsed(const std::string& line) {
    LogLine read;
    parse_log_line(line.data(), static_cast<uint32_t>(line.size()), &read);
    return read;
}

// A frame as the log and the trace write one, from the same writers.
struct WrittenFrame {
    const char* name;
    bool to_reader;
    std::string label;
    const char* check;
    std::string details;
    Bytes bytes;
    std::vector<bool> hidden;  // empty: none
};

std::string label_of_request(const Bytes& frame) {
    return written_whole([&](TextBuffer* t) { add_command_name(t, frame[1]); });
}

std::string meaning_of(const Bytes& frame, int32_t header) {
    return written_whole([&](TextBuffer* t) {
        add_request_meaning(t, frame.data(), static_cast<uint32_t>(frame.size()), header, true);
    });
}

std::string kind_of_reply(const Bytes& reply) {
    return written_whole([&](TextBuffer* t) { add_reply_kind(t, reply.data(), static_cast<uint32_t>(reply.size())); });
}

TEST(FrameText, EveryFrameLineReadsBackIntoTheFieldsItWasWrittenFrom) {
    const Bytes read = fake::request(CMD_READ, {0x10, 0x00, 0x00, 0x20});
    const Bytes code = fake::request(CMD_DATA, {0xA1, 0xB2, 0xC3});
    const Bytes longest = fake::request(CMD_DATA, Bytes(FRAME_MAX_DATA, 0x5A));
    const Bytes stop = fake::request(CMD_STOP, {'|', ' ', '|', ' '});
    const Bytes odd = fake::request(200, {1, 2});
    const Bytes data = fake::data_reply({0xA2, 0x13, 0x10, 0x91});
    const Bytes result = fake::result_reply(0x57);
    const Bytes junk = {0x00, 0xFF, 0x80};
    std::vector<bool> longest_hidden(longest.size(), false);
    for (size_t i = 2; i < longest.size(); i += 3) longest_hidden[i] = true;
    const WrittenFrame frames[] = {
        {"a read", true, label_of_request(read), "check ok", meaning_of(read, NO_HEADER), read, {}},
        {"a code, hidden with its check byte", true, label_of_request(code), "check ok", meaning_of(code, CMD_CHECK_CODE),
         code, {false, false, true, true, true, true}},
        {"the longest frame", true, label_of_request(longest), "check BAD", meaning_of(longest, CMD_WRITE), longest,
         longest_hidden},
        {"a stop whose words hold the bar", true, label_of_request(stop), "check ok", meaning_of(stop, NO_HEADER), stop,
         {}},
        {"a command outside the set", true, label_of_request(odd), "check ok", "unknown command, length unknown", odd,
         {}},
        {"a data reply", false, kind_of_reply(data), "check ok", "4 bytes", data, {}},
        {"a result, no details", false, kind_of_reply(result), "check ok", "", result, {}},
        {"a cut reply", false, kind_of_reply(Bytes(data.begin(), data.begin() + 3)), "cut", "3 of 7 bytes came",
         Bytes(data.begin(), data.begin() + 3), {}},
        {"junk, no check", false, "junk", "", "3 bytes discarded before the reply", junk, {true, true, true}},
        {"no bytes", false, "junk", "", "", {}, {}},
    };
    for (const WrittenFrame& f : frames) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<bool[]> hidden(new bool[f.bytes.size() + 1]());
        for (size_t i = 0; i < f.hidden.size(); ++i) hidden[i] = f.hidden[i];
        const std::string line = written_whole([&](TextBuffer* t) {
            add_frame_line(t, f.to_reader ? HOST_TO_READER : READER_TO_HOST, f.label.c_str(), f.check,
                           f.details.c_str(), f.bytes.data(), static_cast<uint32_t>(f.bytes.size()),
                           f.hidden.empty() ? nullptr : hidden.get());
        });
        const LogLine back = parsed(line);
        ASSERT_EQ(back.kind, LOG_LINE_FRAME) << line;
        EXPECT_FALSE(back.has_head);
        EXPECT_EQ(text_of(line, back.event), line);
        EXPECT_EQ(back.to_reader, f.to_reader);
        EXPECT_EQ(text_of(line, back.label), f.label);
        EXPECT_EQ(text_of(line, back.check), f.check);
        EXPECT_EQ(text_of(line, back.details), f.details);
        EXPECT_FALSE(back.more);
        ASSERT_EQ(back.count, f.bytes.size());
        for (size_t i = 0; i < f.bytes.size(); ++i) {
            const bool secret = !f.hidden.empty() && f.hidden[i];
            ASSERT_EQ(back.hidden[i], secret) << "byte " << i;
            if (!secret) {
                ASSERT_EQ(back.bytes[i], f.bytes[i]) << "byte " << i;
            }
        }
        uint8_t command = 0;
        if (f.to_reader) {
            ASSERT_TRUE(command_from_label(line.data(), back.label, &command));
            EXPECT_EQ(command, f.bytes[1]);
        } else {
            EXPECT_FALSE(command_from_label(line.data(), back.label, &command));
        }
    }
}

// What the library's frame log writes, read back field by field: each
// call's name, arguments and result, each frame's kind and bytes, and the
// head's time, process and thread.
class LogReadBackTest : public LinkTest {};

struct LoggedCall {
    const char* name;
    const char* arguments;
    int32_t result;
    const char* words;  // what the result means, after it in parentheses
};

TEST_F(LogReadBackTest, TheLibrarysLogReadsBackCallByCallAndFrameByFrame) {
    port().settings[LOG_VARIABLE] = "host.log";
    port().now = 70000;
    port().step = 3;
    port().process_id = 77;
    port().thread_id = 4000000000u;
    ASSERT_EQ(init_com(0), RC_OK);
    port().answer({0x80, 0x00, 0x1E, 0x61});
    ASSERT_EQ(inquire(0), RC_INQUIRE_OK);
    port().answer(fake::data_reply({0xA2, 0x13, 0x10, 0x91}), 5);
    unsigned char data[4];
    ASSERT_EQ(rd_str(0, 0x20, 4, data), RC_OK);
    port().answer(fake::result_reply(0));
    port().answer(fake::result_reply(0x57));
    ASSERT_EQ(chk_sc(0, 3, "A1B2C3"), 0x57);
    port().answer(fake::result_reply(0x21));
    EXPECT_EQ(beep(200), 0x21);
    EXPECT_EQ(ic_init(1, 0), RC_DEVICE_OPEN);
    const LoggedCall expected_calls[] = {
        {"init_com", "port 0", RC_OK, ""},
        {"inquire", "", RC_INQUIRE_OK, "the reader answers"},
        {"rd_str", "zone 0, addr 0x0020, len 4", RC_OK, ""},
        {"chk_sc", "zone 0, len 3, code ** ** **", 0x57, "reader result 0x57"},
        {"beep", "value 200", 0x21, "reader result 0x21"},
        {"ic_init", "port 1", RC_DEVICE_OPEN, "the port is open"},
    };

    std::vector<std::string> names, arguments, words;
    std::vector<int32_t> results;
    std::vector<Bytes> requests;
    std::vector<std::vector<bool>> hidden;
    uint32_t last_ms = 0;
    for (const std::string& line : fake::log_lines("host.log")) {
        SCOPED_TRACE(line);
        const LogLine back = parsed(line);
        ASSERT_NE(back.kind, LOG_LINE_OTHER);
        ASSERT_TRUE(back.has_head);
        EXPECT_EQ(back.process_id, 77u);
        EXPECT_EQ(back.thread_id, 4000000000u);
        EXPECT_GE(back.ms, last_ms);
        last_ms = back.ms;
        if (back.kind == LOG_LINE_CALL) {
            names.push_back(text_of(line, back.call_name));
            arguments.push_back(text_of(line, back.arguments));
            results.push_back(back.result);
            words.push_back(text_of(line, back.result_words));
        }
        if (back.kind == LOG_LINE_FRAME && back.to_reader) {
            requests.emplace_back(back.bytes, back.bytes + back.count);
            hidden.emplace_back(back.hidden, back.hidden + back.count);
            uint8_t command = 0;
            ASSERT_TRUE(command_from_label(line.data(), back.label, &command));
            EXPECT_EQ(command, back.bytes[1]);
        }
    }
    EXPECT_GT(last_ms, 0u);
    // inquire's own echo may show as a call of its own: the calls made are
    // looked for in order among those logged.
    size_t at = 0;
    for (const LoggedCall& call : expected_calls) {
        SCOPED_TRACE(call.name);
        while (at < names.size() && names[at] != call.name) ++at;
        ASSERT_LT(at, names.size());
        EXPECT_EQ(arguments[at], call.arguments);
        EXPECT_EQ(results[at], call.result);
        EXPECT_EQ(words[at], call.words);
    }
    // The requests read back as the port saw them, the code's bytes and
    // its check byte hidden.
    ASSERT_EQ(requests.size(), port().frames.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(requests[i].size(), port().frames[i].size());
        const bool code_phase = i > 0 && port().frames[i - 1][1] == CMD_CHECK_CODE;
        for (size_t b = 0; b < requests[i].size(); ++b) {
            EXPECT_EQ(hidden[i][b], code_phase && b >= 2) << "byte " << b;
            if (!hidden[i][b]) {
                EXPECT_EQ(requests[i][b], port().frames[i][b]) << "byte " << b;
            }
        }
    }
}

// Results and arguments at their edges, and a run of junk longer than the
// log keeps, as the log writes them.
TEST_F(LogReadBackTest, ResultsArgumentsAndCutRunsReadBackAtTheirEdges) {
    port().settings[LOG_VARIABLE] = "host.log";
    ASSERT_EQ(init_com(0), RC_OK);
    const size_t before = fake::log_lines("host.log").size();
    log_call("ic_init", INT32_MIN, CALL_FAILED, "port %d", -1);
    log_call("auto_init", INT32_MAX, CALL_SUCCEEDED, "");
    log_call("rd_str", -1, CALL_FAILED, "zone %d, addr %a, value %x", 3, 0xABCD, 0x1FF);
    log_call("chk_sc", 0xFF, CALL_REFUSED_BY_READER, "");
    log_call("rd_str", 0x01, CALL_REFUSED_BY_READER, "");
    log_call("auto_init", RC_DEVICE_OPEN, CALL_SUCCEEDED, "");
    log_call("inquire", RC_INQUIRE_OK, CALL_SUCCEEDED, "");
    // The same numbers as a reader's result bytes are the reader's.
    log_call("rd_str", RC_DEVICE_OPEN, CALL_REFUSED_BY_READER, "");
    log_call("rd_str", RC_LINK, CALL_FAILED, "");
    for (uint32_t i = 0; i < FRAME_BUFFER_SIZE + 5; ++i) log_collect(static_cast<uint8_t>(i));
    log_discarded("before the reply");
    const std::vector<std::string> lines = fake::log_lines("host.log");
    const LoggedCall calls[] = {
        {"ic_init", "port -1", INT32_MIN, ""},
        {"auto_init", "", INT32_MAX, ""},
        {"rd_str", "zone 3, addr 0xABCD, value 0xFF", -1, ""},
        {"chk_sc", "", 0xFF, "reader result 0xFF"},
        {"rd_str", "", 0x01, "reader result 0x01"},
        {"auto_init", "", RC_DEVICE_OPEN, "the port is open"},
        {"inquire", "", RC_INQUIRE_OK, "the reader answers"},
        {"rd_str", "", RC_DEVICE_OPEN, "reader result 0x80"},
        {"rd_str", "", RC_LINK, ""},
    };
    const size_t call_count = sizeof calls / sizeof calls[0];
    ASSERT_EQ(lines.size(), before + call_count + 1);
    for (size_t i = 0; i < call_count; ++i) {
        const std::string& line = lines[before + i];
        SCOPED_TRACE(line);
        const LogLine back = parsed(line);
        ASSERT_EQ(back.kind, LOG_LINE_CALL);
        EXPECT_EQ(text_of(line, back.call_name), calls[i].name);
        EXPECT_EQ(text_of(line, back.arguments), calls[i].arguments);
        EXPECT_EQ(back.result, calls[i].result);
        EXPECT_EQ(text_of(line, back.result_words), calls[i].words);
    }
    const std::string& junk = lines.back();
    const LogLine back = parsed(junk);
    ASSERT_EQ(back.kind, LOG_LINE_FRAME) << junk;
    EXPECT_FALSE(back.to_reader);
    EXPECT_EQ(text_of(junk, back.label), "junk");
    EXPECT_EQ(text_of(junk, back.check), "");
    EXPECT_EQ(text_of(junk, back.details), std::to_string(FRAME_BUFFER_SIZE + 5) + " bytes discarded before the reply");
    EXPECT_TRUE(back.more);
    ASSERT_EQ(back.count, FRAME_BUFFER_SIZE);
    for (uint32_t i = 0; i < back.count; ++i) ASSERT_EQ(back.bytes[i], static_cast<uint8_t>(i)) << i;
}

// Lines that start like a frame or a call but break its form read as none;
// their head is still read.
TEST(FrameText, ALineThatBreaksItsFormReadsAsNoKind) {
    const std::string frame = written_whole([](TextBuffer* t) {
        const Bytes result = fake::result_reply(0);
        add_frame_line(t, READER_TO_HOST, "result 0x00", "check ok", "", result.data(),
                       static_cast<uint32_t>(result.size()));
    });
    const struct {
        const char* name;
        std::string line;
    } lines[] = {
        {"a frame cut in its label", frame.substr(0, 20)},
        {"a frame without its bar", frame.substr(0, frame.find('|'))},
        {"a frame with half a byte", frame + " 7"},
        {"a frame with lower-case hex", frame.substr(0, frame.size() - 2) + "7e"},
        {"a frame with two spaces between bytes", frame.substr(0, frame.size() - 3) + "  7E"},
        {"a call past 32 bits", "chkcom(value 0x1E) = 2147483648"},
        {"a call below 32 bits", "chkcom(value 0x1E) = -2147483649"},
        {"a call without a result", "chkcom(value 0x1E) = "},
        {"a call without a name", "(value 0x1E) = 4"},
        {"a call with words after its result", "chkcom(value 0x1E) = 4 more"},
        {"a call whose result words are not closed", "chkcom(value 0x1E) = 4 (reader result 0x04"},
        {"a call with empty result words", "chkcom(value 0x1E) = 4 ()"},
        {"a call with words after its result words", "chkcom(value 0x1E) = 4 (reader result 0x04) more"},
        {"a call not closed", "chkcom(value 0x1E = 4"},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        const std::string line = "      12 ms  pid 1  tid 2  " + l.line;
        const LogLine back = parsed(line);
        EXPECT_EQ(back.kind, LOG_LINE_OTHER);
        EXPECT_TRUE(back.has_head);
        EXPECT_EQ(back.ms, 12u);
        EXPECT_EQ(text_of(line, back.event), l.line);
        EXPECT_EQ(back.count, 0u);
        EXPECT_EQ(back.call_name.length, 0u);
    }
}

}  // namespace
