// Frames as trace text (src/shared/tavrix_frame_text.h), for the library's log
// and the simulator's trace alike.
#include "tavrix_frame_text.h"

#include "tavrix_protocol.h"

namespace tavrix {

TextBuffer text_buffer(char* chars, uint32_t size) {
    TextBuffer text = {chars, size, 0};
    // A buffer of size 0 has no room even for the terminator, so nothing is written to it.
    if (size > 0) chars[0] = '\0';
    return text;
}

void add_char(TextBuffer* text, char c) {
    // One place is kept for the terminator: a size of 8 holds 7 characters. Whatever does not fit
    // is dropped silently, and since the other functions here write through this one, none of them
    // needs its own bounds check.
    if (text->length + 1 >= text->size) return;
    text->chars[text->length++] = c;
    text->chars[text->length] = '\0';
}

void add_text(TextBuffer* text, const char* words) {
    for (const char* c = words; *c != '\0'; ++c) add_char(text, *c);
}

void add_padded(TextBuffer* text, const char* words, uint32_t width) {
    // Words longer than the width are kept whole, not cut. The padding loop also watches the
    // buffer's end, because add_char stops advancing the length once the buffer is full and the
    // loop would otherwise never finish.
    const uint32_t start = text->length;
    add_text(text, words);
    while (text->length - start < width && text->length + 1 < text->size) add_char(text, ' ');
}

void add_printable(TextBuffer* text, const char* words) {
    for (const char* c = words; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        add_char(text, byte >= 0x20 && byte < 0x7F ? *c : '?');
    }
}

void add_decimal(TextBuffer* text, uint32_t value, uint32_t width) {
    char digits[10];
    uint32_t count = 0;
    // Digits come out lowest first and are stored that way, then written backwards. Ten places
    // suffice for 4294967295, and testing at the end lets 0 produce one digit. With a width of 5,
    // the value 42 gets three leading spaces.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint32_t i = count; i < width; ++i) add_char(text, ' ');
    while (count > 0) add_char(text, digits[--count]);
}

void add_signed(TextBuffer* text, int32_t value) {
    if (value < 0) add_char(text, '-');
    // The magnitude in 32 unsigned bits, so that the most negative value fits.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    add_decimal(text, magnitude);
}

namespace {

// Masks to the low four bits, so callers may pass a shifted value or a whole byte without masking
// it.
char hex_digit(uint32_t nibble) { return "0123456789ABCDEF"[nibble & 0xF]; }

void add_hex_digits(TextBuffer* text, uint32_t value, uint32_t digits) {
    // Finds how many digits the value needs, then raises that to the requested minimum: with
    // digits at 2, 5 becomes "05" and 0x1A3 stays "1A3". The bound of 8 keeps the shift below 32
    // bits; for the same reason digits must not exceed 8.
    uint32_t needed = 1;
    while (needed < 8 && (value >> (4 * needed)) != 0) ++needed;
    if (needed < digits) needed = digits;
    for (uint32_t i = needed; i > 0; --i) add_char(text, hex_digit(value >> (4 * (i - 1))));
}

}  // namespace

void add_hex(TextBuffer* text, uint32_t value, uint32_t digits) {
    add_text(text, "0x");
    add_hex_digits(text, value, digits);
}

const char* command_name(uint8_t command) {
    switch (command) {
    case CMD_DATA: return "DATA";
    case CMD_ECHO: return "ECHO";
    case CMD_SELECT: return "SELECT";
    case CMD_POWER: return "POWER";
    case CMD_STOP: return "STOP";
    case CMD_HANDSHAKE: return "HANDSHAKE";
    case CMD_CARD_OUT: return "CARD_OUT";
    case CMD_BEEP: return "BEEP";
    case CMD_READ: return "READ";
    case CMD_ERASE: return "ERASE";
    case CMD_WRITE: return "WRITE";
    case CMD_CHECK_CODE: return "CHECK_CODE";
    case CMD_CHECK_ERASE_KEY: return "CHECK_ERASE_KEY";
    case CMD_CHANGE_CODE: return "CHANGE_CODE";
    case CMD_WRITE_CODE: return "WRITE_CODE";
    case CMD_READ_PROTECT: return "READ_PROTECT";
    case CMD_READ_SECURITY: return "READ_SECURITY";
    case CMD_FUSE: return "FUSE";
    // Null marks an unknown command; add_command_name then falls back to the number, such as
    // CMD_200.
    default: return nullptr;
    }
}

void add_command_name(TextBuffer* text, uint8_t command) {
    const char* name = command_name(command);
    if (name != nullptr) {
        add_text(text, name);
        return;
    }
    add_text(text, "CMD_");
    add_decimal(text, command);
}

// The header is the command that announced the data phase, not CMD_DATA itself. A new command
// whose data carries a code or key has to be listed here as well.
bool data_phase_is_secret(uint8_t header) {
    return header == CMD_CHECK_CODE || header == CMD_CHECK_ERASE_KEY || header == CMD_CHANGE_CODE ||
           header == CMD_WRITE_CODE;
}

namespace {

// The words of stop, card-out, fuse and handshake, quoted; '.' for a byte
// that is not printable.
void add_quoted(TextBuffer* text, const uint8_t* data, uint32_t count) {
    add_char(text, '"');
    for (uint32_t i = 0; i < count; ++i) {
        add_char(text, data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.');
    }
    add_char(text, '"');
}

// last_name: what byte 3 stands for ("count", or "value" for an erase).
void add_address_block(TextBuffer* text, const uint8_t* d, const char* last_name) {
    add_text(text, "zone ");
    add_decimal(text, d[2]);
    add_text(text, " address ");
    // The low address byte comes first: 0x20 0x01 is shown as 0x0120.
    add_hex(text, static_cast<uint32_t>(d[0] | (d[1] << 8)), 4);
    add_char(text, ' ');
    add_text(text, last_name);
    add_char(text, ' ');
    add_decimal(text, d[3]);
}

}  // namespace

// Describes a request from its bytes: lead, command, data, then one check byte. A data frame says
// nothing about its own purpose, so the caller supplies the command that preceded it, or
// NO_HEADER.
void add_request_meaning(TextBuffer* text, const uint8_t* frame, uint32_t count, int32_t header,
                         bool length_known) {
    if (count < 2) return;
    const uint8_t command = frame[1];
    if (!length_known) {
        add_text(text, command == CMD_DATA ? "data without a header, length unknown"
                                           : "unknown command, length unknown");
        return;
    }
    const uint8_t* d = frame + 2;
    // Three bytes of every frame are not data, so a 35-byte frame carries 32. A shorter, cut frame
    // counts as having none.
    const uint32_t length = count >= 3 ? count - 3 : 0;
    if (command == CMD_DATA) {
        add_decimal(text, length);
        add_text(text, " bytes for ");
        if (header == NO_HEADER) {
            add_text(text, "no header");
        } else {
            add_command_name(text, static_cast<uint8_t>(header));
        }
        return;
    }
    // Blocks shorter than their command's are not read (a frame the reader
    // would take for another length).
    const int expected = request_data_length(command);
    // This test guards the fixed indexes into d below, so a case must not read beyond the data
    // length its command is given.
    if (expected < 0 || length < static_cast<uint32_t>(expected)) return;
    switch (command) {
    case CMD_ECHO:
        add_text(text, "value ");
        add_hex(text, d[0], 2);
        return;
    case CMD_SELECT:
        add_text(text, "card type ");
        add_decimal(text, d[0]);
        return;
    case CMD_POWER:
        if (d[0] == POWER_ON_ARG) {
            add_text(text, "on");
        } else if (d[0] == POWER_OFF_ARG) {
            add_text(text, "off");
        } else {
            add_text(text, "argument ");
            add_decimal(text, d[0]);
        }
        return;
    case CMD_BEEP:
        add_text(text, "value ");
        add_decimal(text, d[0]);
        return;
    case CMD_STOP:
    case CMD_CARD_OUT:
    case CMD_FUSE:
    case CMD_HANDSHAKE:
        add_quoted(text, d, length);
        return;
    // Code blocks hold the zone in byte 0, whereas address blocks hold it in byte 2, so these
    // commands cannot share add_address_block.
    case CMD_CHECK_CODE:
    case CMD_CHECK_ERASE_KEY:
        add_text(text, "zone ");
        add_decimal(text, d[0]);
        add_text(text, " length ");
        add_decimal(text, d[3]);
        return;
    case CMD_WRITE_CODE:
    case CMD_READ_SECURITY:
        add_text(text, "count ");
        add_decimal(text, d[3]);
        return;
    case CMD_ERASE:
        add_address_block(text, d, "value");
        return;
    // The remaining commands with a known length are taken to use the address block; a new command
    // with another layout needs its own case.
    default:
        add_address_block(text, d, "count");
        return;
    }
}

// Judges only the bytes that have arrived, so an empty or one-byte reply with the right lead still
// passes and can be called again as more comes in.
bool reply_header_ok(const uint8_t* reply, uint32_t count) {
    if (count >= 1 && reply[0] != FRAME_LEAD) return false;
    return count < 2 || reply[1] == REPLY_DATA || reply[1] == REPLY_RESULT;
}

void add_reply_kind(TextBuffer* text, const uint8_t* reply, uint32_t count) {
    if (count == 0) return;
    if (reply[0] != FRAME_LEAD) {
        add_text(text, "bad lead ");
        add_hex(text, reply[0], 2);
    } else if (count == 1) {
        // With the lead alone, the status byte that tells data from a result is not there yet.
        add_text(text, "reply");
    } else if (reply[1] == REPLY_DATA) {
        add_text(text, "data reply");
    } else if (reply[1] == REPLY_RESULT) {
        add_text(text, "result");
        if (count >= 3) {
            add_char(text, ' ');
            add_hex(text, reply[2], 2);
        }
    } else {
        add_text(text, "bad status ");
        add_hex(text, reply[1], 2);
    }
}

void add_reply_details(TextBuffer* text, const uint8_t* reply, uint32_t count, uint32_t full_count,
                       const char* verb) {
    // A wrong lead has already been reported by add_reply_kind, and the remaining bytes cannot be
    // interpreted without it.
    if (count == 0 || reply[0] != FRAME_LEAD) return;
    // A full_count of 0 means the length is unknown and never makes a reply look short. The
    // lone-lead test must precede the unknown-length one, or a single byte would be reported as a
    // length. A complete result adds nothing, since add_reply_kind already shows its byte.
    if (count < full_count) {
        add_decimal(text, count);
        add_text(text, " of ");
        add_decimal(text, full_count);
        add_text(text, " bytes ");
        add_text(text, verb);
    } else if (count < 2) {
        add_text(text, "only the lead came");
    } else if (full_count == 0) {
        add_decimal(text, count);
        add_text(text, " bytes, length unknown");
    } else if (reply[1] == REPLY_DATA && full_count >= 3) {
        add_decimal(text, full_count - 3);
        add_text(text, " bytes");
    }
}

const char* frame_check_word(const uint8_t* frame, uint32_t count, uint32_t full_count) {
    // The sum is tested only on a complete frame, because the last byte of a cut one is not its
    // check byte. The second condition covers an unknown length of 0.
    if (count < full_count || count < 2) return "cut";
    return frame_sum_ok(frame, count) ? "check ok" : "check BAD";
}

void add_spaced_hex(TextBuffer* text, const uint8_t* bytes, uint32_t count, const bool* hidden) {
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) add_char(text, ' ');
        if (hidden != nullptr && hidden[i]) {
            add_text(text, "**");
        } else {
            add_char(text, hex_digit(bytes[i] >> 4));
            add_char(text, hex_digit(bytes[i]));
        }
    }
}

void add_frame_line(TextBuffer* text, const char* direction, const char* label, const char* check,
                    const char* details, const uint8_t* bytes, uint32_t count, const bool* hidden) {
    add_text(text, direction);
    add_char(text, ' ');
    add_padded(text, label, FRAME_LABEL_WIDTH);
    add_char(text, ' ');
    add_padded(text, check, FRAME_CHECK_WIDTH);
    add_char(text, ' ');
    if (details[0] != '\0') {
        add_text(text, details);
        add_char(text, ' ');
    }
    add_text(text, "| ");
    add_spaced_hex(text, bytes, count, hidden);
}

namespace {

// A cursor over the line being read.
struct Reader {
    const char* chars;
    uint32_t at;
    uint32_t end;
};

bool at_end(const Reader& r) { return r.at >= r.end; }
char next_char(const Reader& r) { return at_end(r) ? '\0' : r.chars[r.at]; }

bool take(Reader* r, const char* words) {
    uint32_t at = r->at;
    for (const char* c = words; *c != '\0'; ++c, ++at) {
        if (at >= r->end || r->chars[at] != *c) return false;
    }
    r->at = at;
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits up to 32 bits.
bool take_decimal(Reader* r, uint32_t* value) {
    uint64_t sum = 0;
    const uint32_t start = r->at;
    while (is_digit(next_char(*r))) {
        sum = sum * 10 + static_cast<uint32_t>(next_char(*r) - '0');
        if (sum > UINT32_MAX) return false;
        ++r->at;
    }
    *value = static_cast<uint32_t>(sum);
    return r->at > start;
}

void skip_spaces(Reader* r) {
    while (next_char(*r) == ' ') ++r->at;
}

TextSpan span(uint32_t start, uint32_t end) { return TextSpan{start, end - start}; }

// The span without the spaces at its end.
TextSpan trimmed(const char* chars, TextSpan text) {
    while (text.length > 0 && chars[text.start + text.length - 1] == ' ') --text.length;
    return text;
}

// The head begin_line writes in the library's frame log.
bool read_head(Reader* r, LogLine* line) {
    Reader head = *r;
    skip_spaces(&head);
    if (!take_decimal(&head, &line->ms) || !take(&head, " ms  pid ") || !take_decimal(&head, &line->process_id) ||
        !take(&head, "  tid ") || !take_decimal(&head, &line->thread_id) || !take(&head, "  ")) {
        return false;
    }
    *r = head;
    return true;
}

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// "name(arguments) = result", to the line's end.
bool read_call(Reader r, LogLine* line) {
    const uint32_t name_start = r.at;
    if (!is_name_start(next_char(r))) return false;
    while (is_name_start(next_char(r)) || is_digit(next_char(r))) ++r.at;
    line->call_name = span(name_start, r.at);
    if (!take(&r, "(")) return false;
    // The last ") = " ends the arguments: the arguments are the call's own.
    uint32_t close = r.end;
    for (uint32_t i = r.at; i + 4 <= r.end; ++i) {
        if (r.chars[i] == ')' && r.chars[i + 1] == ' ' && r.chars[i + 2] == '=' && r.chars[i + 3] == ' ') close = i;
    }
    if (close == r.end) return false;
    line->arguments = span(r.at, close);
    r.at = close + 4;
    const bool negative = take(&r, "-");
    uint32_t magnitude = 0;
    if (!take_decimal(&r, &magnitude)) return false;
    if (magnitude > (negative ? 0x80000000u : static_cast<uint32_t>(INT32_MAX))) return false;
    line->result = negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
    // " (words)" to the end: what the result means.
    if (at_end(r)) return true;
    if (!take(&r, " (") || r.at >= r.end || r.chars[r.end - 1] != ')' || r.end - 1 == r.at) return false;
    line->result_words = span(r.at, r.end - 1);
    return true;
}

// A column of at least width characters and the space after it; a text
// as wide as the column or wider runs on to the next space.
bool read_column(Reader* r, uint32_t width, TextSpan* text) {
    const uint32_t start = r->at;
    if (r->end - start < width) return false;
    r->at = start + width;
    while (!at_end(*r) && next_char(*r) != ' ') ++r->at;
    *text = trimmed(r->chars, span(start, r->at));
    return take(r, " ");
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The spaced hex of add_spaced_hex, then " ..." when the log kept fewer.
bool read_bytes(Reader r, LogLine* line) {
    line->count = 0;
    line->more = false;
    bool first = true;
    while (!at_end(r)) {
        if (take(&r, " ...")) {
            line->more = true;
            return at_end(r);
        }
        if (!first && !take(&r, " ")) return false;
        first = false;
        if (r.end - r.at < 2) return false;
        const char high = r.chars[r.at];
        const char low = r.chars[r.at + 1];
        r.at += 2;
        const bool hidden = high == '*' && low == '*';
        if (!hidden && (hex_value(high) < 0 || hex_value(low) < 0)) return false;
        if (line->count == FRAME_BUFFER_SIZE) {
            line->more = true;
            continue;
        }
        line->hidden[line->count] = hidden;
        line->bytes[line->count] = hidden ? 0 : static_cast<uint8_t>(hex_value(high) << 4 | hex_value(low));
        ++line->count;
    }
    return true;
}

// As add_frame_line writes it.
bool read_frame(Reader r, LogLine* line) {
    if (take(&r, HOST_TO_READER)) {
        line->to_reader = true;
    } else if (take(&r, READER_TO_HOST)) {
        line->to_reader = false;
    } else {
        return false;
    }
    if (!take(&r, " ") || !read_column(&r, FRAME_LABEL_WIDTH, &line->label) ||
        !read_column(&r, FRAME_CHECK_WIDTH, &line->check)) {
        return false;
    }
    // The hex holds no '|'; the details (a quoted stop text) may.
    uint32_t bar = r.end;
    for (uint32_t i = r.at; i < r.end; ++i) {
        if (r.chars[i] == '|') bar = i;
    }
    if (bar == r.end) return false;
    if (bar == r.at) {
        line->details = span(bar, bar);
    } else {
        if (r.chars[bar - 1] != ' ') return false;
        line->details = span(r.at, bar - 1);
    }
    r.at = bar + 1;
    if (!take(&r, " ")) return false;
    return read_bytes(r, line);
}

}  // namespace

namespace {

// Every field but the head's and the event's as for a line of no kind.
void clear_fields(LogLine* line) {
    const TextSpan none = {0, 0};
    line->note = line->call_name = line->arguments = line->result_words = line->label = line->check = line->details = none;
    line->result = 0;
    line->to_reader = false;
    line->count = 0;
    line->more = false;
}

}  // namespace

LogLineKind parse_log_line(const char* chars, uint32_t length, LogLine* line) {
    clear_fields(line);
    Reader r = {chars, 0, length};
    line->has_head = read_head(&r, line);
    if (!line->has_head) line->ms = line->process_id = line->thread_id = 0;
    line->event = span(r.at, r.end);
    if (take(&r, "-- ")) {
        line->kind = LOG_LINE_NOTE;
        line->note = span(r.at, r.end);
    } else if (read_frame(r, line)) {
        line->kind = LOG_LINE_FRAME;
    } else {
        clear_fields(line);
        line->kind = read_call(r, line) ? LOG_LINE_CALL : LOG_LINE_OTHER;
        if (line->kind == LOG_LINE_OTHER) clear_fields(line);
    }
    return line->kind;
}

bool command_from_label(const char* chars, TextSpan label, uint8_t* command) {
    for (uint32_t code = 0; code <= 0xFF; ++code) {
        char name_chars[16];
        TextBuffer name = text_buffer(name_chars, sizeof name_chars);
        add_command_name(&name, static_cast<uint8_t>(code));
        if (name.length != label.length) continue;
        bool same = true;
        for (uint32_t i = 0; i < label.length && same; ++i) same = chars[label.start + i] == name_chars[i];
        if (same) {
            *command = static_cast<uint8_t>(code);
            return true;
        }
    }
    return false;
}

namespace {

bool card_type_known(int32_t card_type) {
    for (uint8_t known : KNOWN_CARD_TYPES) {
        if (card_type == known) return true;
    }
    return false;
}

}  // namespace

bool card_byte_is_secret(int32_t card_type, uint32_t zone, uint32_t address) {
    const bool any_card = !card_type_known(card_type);
    for (const SecretArea& area : SECRET_AREAS) {
        if ((!any_card && area.card_type != card_type) || area.zone != zone) continue;
        if (address >= area.first && address - area.first < area.length) return true;
    }
    return false;
}

}  // namespace tavrix
