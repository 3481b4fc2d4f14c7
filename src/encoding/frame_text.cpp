// Frames as trace text (include/tavrix_frame_text.h), for the library's log
// and the simulator's trace alike.
#include "tavrix_frame_text.h"

#include "tavrix_protocol.h"

namespace tavrix {

TextBuffer text_buffer(char* chars, uint32_t size) {
    TextBuffer text = {chars, size, 0};
    if (size > 0) chars[0] = '\0';
    return text;
}

void add_char(TextBuffer* text, char c) {
    if (text->length + 1 >= text->size) return;
    text->chars[text->length++] = c;
    text->chars[text->length] = '\0';
}

void add_text(TextBuffer* text, const char* words) {
    for (const char* c = words; *c != '\0'; ++c) add_char(text, *c);
}

void add_padded(TextBuffer* text, const char* words, uint32_t width) {
    const uint32_t start = text->length;
    add_text(text, words);
    while (text->length - start < width && text->length + 1 < text->size) add_char(text, ' ');
}

void add_decimal(TextBuffer* text, uint32_t value, uint32_t width) {
    char digits[10];
    uint32_t count = 0;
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

char hex_digit(uint32_t nibble) { return "0123456789ABCDEF"[nibble & 0xF]; }

void add_hex_digits(TextBuffer* text, uint32_t value, uint32_t digits) {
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
    add_hex(text, static_cast<uint32_t>(d[0] | (d[1] << 8)), 4);
    add_char(text, ' ');
    add_text(text, last_name);
    add_char(text, ' ');
    add_decimal(text, d[3]);
}

}  // namespace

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
    default:
        add_address_block(text, d, "count");
        return;
    }
}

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
    if (count == 0 || reply[0] != FRAME_LEAD) return;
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
    add_padded(text, label, 16);
    add_char(text, ' ');
    add_padded(text, check, 10);
    add_char(text, ' ');
    if (details[0] != '\0') {
        add_text(text, details);
        add_char(text, ' ');
    }
    add_text(text, "| ");
    add_spaced_hex(text, bytes, count, hidden);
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
