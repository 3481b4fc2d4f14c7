// How a frame reads in a trace: command names, what a request's block
// means, a reply's kind and check, and the columns of a frame line. One
// definition for the library's frame log and the simulator's trace, so that
// both read alike; and the reading of such lines back (parse_log_line), so
// that the tools which show a log read it by the same definition. Plain
// functions over the caller's fixed buffers (the library's own rules),
// built as the target tavrix_frame_text.
#ifndef TAVRIX_FRAME_TEXT_H
#define TAVRIX_FRAME_TEXT_H

#include <stdint.h>

#include "tavrix_protocol.h"

namespace tavrix {

// Text in a fixed buffer, always terminated; what does not fit is cut off.
struct TextBuffer {
    char* chars;
    uint32_t size;    // of chars, the terminator included
    uint32_t length;  // characters held
};

TextBuffer text_buffer(char* chars, uint32_t size);
void add_text(TextBuffer* text, const char* words);
void add_char(TextBuffer* text, char c);
// Right-aligned in at least width characters.
void add_decimal(TextBuffer* text, uint32_t value, uint32_t width = 0);
void add_signed(TextBuffer* text, int32_t value);
// "0x" and at least digits upper-case hex digits.
void add_hex(TextBuffer* text, uint32_t value, uint32_t digits);
// The words, then spaces up to width characters.
void add_padded(TextBuffer* text, const char* words, uint32_t width);
// Text from outside (a variable's value, a path, the system's words) with
// every control or non-ASCII byte as '?', so that a line stays one line.
void add_printable(TextBuffer* text, const char* words);

constexpr const char* HOST_TO_READER = "host->reader";
constexpr const char* READER_TO_HOST = "reader->host";

// "READ", "CHECK_CODE" ...; null for a code outside the command set.
const char* command_name(uint8_t command);
// The name, or "CMD_" and the code in decimal outside the set.
void add_command_name(TextBuffer* text, uint8_t command);

// True for the headers whose CMD_DATA phase carries a security code or an
// erase key (checked, changed or written).
bool data_phase_is_secret(uint8_t header);

// What a request frame (lead to check byte) means: the address block, the
// code block, the payload, or for CMD_DATA its length and header. header is
// the command of the header before a CMD_DATA frame, or NO_HEADER;
// length_known is false when the frame's length could not be told (an
// unknown command, CMD_DATA without a header).
constexpr int32_t NO_HEADER = -1;
void add_request_meaning(TextBuffer* text, const uint8_t* frame, uint32_t count, int32_t header,
                         bool length_known);

// A reply's kind from its first bytes: "data reply", "result 0x55",
// "bad lead 0x12", "bad status 0x02", or "reply" while only its lead came.
void add_reply_kind(TextBuffer* text, const uint8_t* reply, uint32_t count);
// True when the reply's lead and status are ones a reader sends.
bool reply_header_ok(const uint8_t* reply, uint32_t count);

// What came of a reply, for the details column. full_count is its length
// as its header tells it, 0 when it does not: "4 of 7 bytes came" (verb
// "came") when fewer came, "only the lead came", "4 bytes, length unknown",
// "32 bytes" for a whole data reply; nothing for a whole result reply (its
// byte is in the kind) or a wrong lead.
void add_reply_details(TextBuffer* text, const uint8_t* reply, uint32_t count, uint32_t full_count,
                       const char* verb);

// "cut" when fewer than full_count bytes came, or only one, else "check ok"
// or "check BAD" by the frame rule.
const char* frame_check_word(const uint8_t* frame, uint32_t count, uint32_t full_count);

// The bytes as spaced upper-case hex ("80 03 00 7C"); those whose flag in
// hidden is set as "**" (hidden null: none).
void add_spaced_hex(TextBuffer* text, const uint8_t* bytes, uint32_t count, const bool* hidden = nullptr);

// The columns of a frame line: a label or check shorter than its width is
// padded with spaces to it.
constexpr uint32_t FRAME_LABEL_WIDTH = 16;
constexpr uint32_t FRAME_CHECK_WIDTH = 10;

// A frame line after its time: direction, label and check in their columns,
// the details, "|" and the bytes (hidden as add_spaced_hex hides them).
void add_frame_line(TextBuffer* text, const char* direction, const char* label, const char* check,
                    const char* details, const uint8_t* bytes, uint32_t count, const bool* hidden = nullptr);

// ---- Reading lines back.

// Part of a line read: its first character's index and its length.
struct TextSpan {
    uint32_t start;
    uint32_t length;
};

enum LogLineKind : uint8_t {
    LOG_LINE_OTHER,  // none of the forms below
    LOG_LINE_NOTE,   // "-- " and words
    LOG_LINE_CALL,   // "name(arguments) = result", " (words)" after it
                     // for a reader's result byte or a named success
    LOG_LINE_FRAME,  // as add_frame_line writes it, " ..." after the bytes
                     // when the log kept fewer than came
};

// One line of the library's frame log, read (the simulator's trace from its
// direction column on reads the same). Every text is a span of the line
// read, which the caller keeps; nothing is allocated.
struct LogLine {
    LogLineKind kind;
    bool has_head;
    uint32_t ms;  // since the log opened
    uint32_t process_id;
    uint32_t thread_id;
    TextSpan event;  // the line after its head

    TextSpan note;  // a note's words after "-- "

    TextSpan call_name;
    TextSpan arguments;  // between the parentheses, as written
    int32_t result;
    TextSpan result_words;  // "reader result 0x57", "the reader answers"; empty for none

    bool to_reader;   // host->reader, else reader->host
    TextSpan label;   // "READ", "data reply", "junk" ..., padding left out
    TextSpan check;   // "check ok", "check BAD", "cut" or empty
    TextSpan details; // empty when the line has none
    uint8_t bytes[FRAME_BUFFER_SIZE];
    bool hidden[FRAME_BUFFER_SIZE];  // written "**" (its byte reads as 0)
    uint32_t count;                  // bytes written, at most FRAME_BUFFER_SIZE
    bool more;                       // " ..." or bytes beyond FRAME_BUFFER_SIZE
};

// Reads chars[0, length) (without its line break) into line and returns its
// kind. A head ("   12 ms  pid 34  tid 56  ") is read when there is one;
// event is then what follows it, else the whole line. A line that starts
// like a frame or a call but breaks its form reads as LOG_LINE_OTHER. The
// head and the call line are the frame log's (src/link/frame_log.cpp); its
// own lines are read back in tests/library/test_frame_text.cpp.
LogLineKind parse_log_line(const char* chars, uint32_t length, LogLine* line);

// The command a request frame's label names (command_name, or "CMD_" and
// decimal); false for a label that names none.
bool command_from_label(const char* chars, TextSpan label, uint8_t* command);

// The card type of a line whose reader no accepted select has named.
constexpr int32_t NO_CARD_TYPE = -1;
// True when the byte at address of zone, read with card_type selected,
// holds a code, code-guarded data or an erase key (SECRET_AREAS); the same
// for a byte a write sends there.
// With NO_CARD_TYPE or a code the library does not know, true wherever any
// card keeps such a byte: the reader may hold any card.
bool card_byte_is_secret(int32_t card_type, uint32_t zone, uint32_t address);

}  // namespace tavrix

#endif
