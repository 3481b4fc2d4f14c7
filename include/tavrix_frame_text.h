// How a frame reads in a trace: command names, what a request's block
// means, a reply's kind and check, and the columns of a frame line. One
// definition for the library's frame log and the simulator's trace, so that
// both read alike. Plain functions over the caller's fixed buffer (the
// library's own rules), built as the target tavrix_frame_text.
#ifndef TAVRIX_FRAME_TEXT_H
#define TAVRIX_FRAME_TEXT_H

#include <stdint.h>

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

// A frame line after its time: direction, label and check in their columns,
// the details, "|" and the bytes (hidden as add_spaced_hex hides them).
void add_frame_line(TextBuffer* text, const char* direction, const char* label, const char* check,
                    const char* details, const uint8_t* bytes, uint32_t count, const bool* hidden = nullptr);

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
