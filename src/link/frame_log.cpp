// The frame log: its sink, its lines and what it remembers between them.
#include "link/frame_log.h"

#include "platform/platform.h"
#include "tavrix.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// The longest TAVRIX_LOG value kept, terminator included; a longer one
// opens no log.
constexpr uint32_t TARGET_SIZE = 1024;
// A frame's hex, its columns and the line's head.
constexpr uint32_t LINE_SIZE = 3 * FRAME_BUFFER_SIZE + 512;
// The platform's words for a log that does not open.
constexpr uint32_t REASON_SIZE = 160;
// Codes and keys are at most 255 bytes (cpwr_str).
constexpr uint32_t CODE_SIZE = 255;

// Written under the call lock; read without it by log_call_unlocked, hence
// the atomic loads and stores.
bool open_now = false;
log_sink sink = LOG_SINK_NONE;
char target[TARGET_SIZE];
char wanted[TARGET_SIZE];
// The last target that did not open and was told on the standard error.
char refused[TARGET_SIZE];
bool secrets_shown = false;
uint32_t opened_at = 0;

char line_chars[LINE_SIZE];
TextBuffer line;

// The bytes read since the last reply or discarded run was written.
uint8_t collected[FRAME_BUFFER_SIZE];
uint32_t collected_count = 0;  // all of them, also those beyond the buffer
uint32_t passed_deadline = 0;  // 0: none

// The header whose CMD_DATA phase comes next, and the latest request.
int32_t data_header = NO_HEADER;
uint8_t latest_command = 0;
// Set from a read of a code, a key or the security memory until a reply
// comes whole: the rest of its reply, secrets included, may come as junk.
bool code_may_follow = false;

// The card type the reader took at the last select it accepted since the
// port's open; a select on its way, until its answer.
int32_t card_type = NO_CARD_TYPE;
int32_t select_sent = NO_CARD_TYPE;
// The address block of the latest read or write header.
uint8_t span_block[4];

// Which bytes of the frame being written are shown as "**".
bool hidden[FRAME_BUFFER_SIZE];

uint8_t code[CODE_SIZE];
uint32_t code_count = 0;
bool code_noted = false;

void set_open(bool open) { __atomic_store_n(&open_now, open, __ATOMIC_RELEASE); }

bool same_text(const char* a, const char* b) {
    for (; *a != '\0' || *b != '\0'; ++a, ++b) {
        if (*a != *b) return false;
    }
    return true;
}

void copy_text(char* to, const char* from) {
    while ((*to++ = *from++) != '\0') {
    }
}

void begin_line() {
    // One character stays free for the line break.
    line = text_buffer(line_chars, sizeof line_chars - 1);
    add_decimal(&line, platform_ticks() - opened_at, 8);
    add_text(&line, " ms  pid ");
    add_decimal(&line, platform_process_id());
    add_text(&line, "  tid ");
    add_decimal(&line, platform_thread_id());
    add_text(&line, "  ");
}

// A failed write is let go: the log never changes a call.
void end_line() {
    line_chars[line.length] = '\n';
    platform_log_write(sink, line_chars, line.length + 1);
}

void begin_note() {
    begin_line();
    add_text(&line, "-- ");
}

void note(const char* text) {
    begin_note();
    add_text(&line, text);
    end_line();
}

void add_port_number(int32_t index) {
    add_text(&line, "COM");
    add_decimal(&line, static_cast<uint32_t>(index) + 1);
}

void close_log() {
    if (!log_is_open()) return;
    set_open(false);
    platform_log_close(sink);
    sink = LOG_SINK_NONE;
}

// Once for a target, until another opens: a log that does not open cannot
// say so itself, and the host changes nothing else for it.
void report_refusal(const char* reason) {
    if (same_text(wanted, refused)) return;
    copy_text(refused, wanted);
    char chars[TARGET_SIZE + REASON_SIZE + 96];
    TextBuffer text = text_buffer(chars, sizeof chars - 1);
    add_text(&text, "tavrix: the frame log ");
    add_printable(&text, wanted);
    add_text(&text, " was not opened: ");
    add_printable(&text, reason);
    add_text(&text, "; calls go on without it");
    chars[text.length] = '\n';
    platform_report(chars, text.length + 1);
}

bool secrets_setting() {
    char value[4];
    return platform_setting(LOG_SECRETS_VARIABLE, value, sizeof value) == SETTING_READ && same_text(value, "1");
}

void note_secrets() {
    note(secrets_shown ? "codes and keys are shown (TAVRIX_LOG_SECRETS=1)"
                       : "codes and keys are written as ** (TAVRIX_LOG_SECRETS=1 shows them)");
}

void forget_exchange() {
    collected_count = 0;
    passed_deadline = 0;
}

// hidden for a frame of count bytes, those from first on hidden.
const bool* hide_from(uint32_t count, uint32_t first) {
    for (uint32_t i = 0; i < count && i < FRAME_BUFFER_SIZE; ++i) hidden[i] = i >= first;
    return first < count ? hidden : nullptr;
}

// The latest span's address, as its block carries it (low byte first).
uint32_t span_address() { return static_cast<uint32_t>(span_block[0] | (span_block[1] << 8)); }

// hidden for a frame whose bytes from position 2 on are those of the
// latest span (a read's data reply, a write's data phase): the secret ones,
// and from the check byte on when any is. Null when none is or secrets
// are shown.
const bool* hide_span_secrets(uint32_t count, uint32_t span_count) {
    if (secrets_shown) return nullptr;
    const uint32_t zone = span_block[2];
    const uint32_t address = span_address();
    bool any = false;
    for (uint32_t i = 0; i < count && i < FRAME_BUFFER_SIZE; ++i) {
        const bool data = i >= 2 && i - 2 < span_count;
        hidden[i] = data && card_byte_is_secret(card_type, zone, address + (i - 2));
        any = any || hidden[i];
    }
    if (!any) return nullptr;
    for (uint32_t i = 2 + span_count; i < count && i < FRAME_BUFFER_SIZE; ++i) hidden[i] = true;
    return hidden;
}

bool span_holds_secret() {
    const uint32_t address = span_address();
    for (uint32_t i = 0; i < span_block[3]; ++i) {
        if (card_byte_is_secret(card_type, span_block[2], address + i)) return true;
    }
    return false;
}

uint32_t stored_count() { return collected_count < FRAME_BUFFER_SIZE ? collected_count : FRAME_BUFFER_SIZE; }

// A reader->host line; "..." after the bytes when more came than were kept.
void reader_line(const char* label, const char* check, const char* details, const uint8_t* bytes, uint32_t count,
                 bool more, const bool* hidden_bytes) {
    begin_line();
    add_frame_line(&line, READER_TO_HOST, label, check, details, bytes, count, hidden_bytes);
    if (more) add_text(&line, " ...");
    end_line();
}

// The first count bytes collected, as discarded.
void discarded_line(uint32_t count, const char* when) {
    char details[96];
    TextBuffer text = text_buffer(details, sizeof details);
    add_decimal(&text, count);
    add_text(&text, " bytes discarded ");
    add_text(&text, when);
    const uint32_t shown = count < stored_count() ? count : stored_count();
    const bool hide = code_may_follow && !secrets_shown;
    reader_line("junk", "", details, collected, shown, count > shown, hide ? hide_from(shown, 0) : nullptr);
}

// A reply to the latest request; expected: the data count of a data reply.
void reply_line(const uint8_t* reply, uint32_t count, uint32_t expected, bool more) {
    char label[32];
    TextBuffer kind = text_buffer(label, sizeof label);
    add_reply_kind(&kind, reply, count);
    const bool data = count >= 2 && reply[1] == REPLY_DATA;
    const bool header_ok = reply_header_ok(reply, count);
    // A wrong status tells no length.
    const uint32_t full = !header_ok ? 0 : data ? expected + 3 : 4;
    char details[48];
    TextBuffer text = text_buffer(details, sizeof details);
    add_reply_details(&text, reply, count, full, "came");
    // The security memory holds the code after its counter byte; the check
    // byte would tell the code's sum. A read shows its secret bytes so.
    const bool* hidden_bytes = nullptr;
    if (data && latest_command == CMD_READ_SECURITY && !secrets_shown) hidden_bytes = hide_from(count, 3);
    if (data && latest_command == CMD_READ) hidden_bytes = hide_span_secrets(count, expected);
    // Without all its bytes the check cannot be told.
    const char* check = header_ok && !more ? frame_check_word(reply, count, full) : "";
    reader_line(label, check, details, reply, count, more, hidden_bytes);
    const bool whole = header_ok && count >= full;
    if (whole) code_may_follow = false;
    if (latest_command == CMD_SELECT && whole && !data && reply[2] == 0 && frame_sum_ok(reply, count)) {
        card_type = select_sent;
    }
}

void deadline_note(bool nothing_came) {
    begin_note();
    add_text(&line, nothing_came ? "no reply within " : "no further byte within ");
    add_decimal(&line, passed_deadline);
    add_text(&line, " ms");
    end_line();
}

// What a result means beside its number: the reader's result byte in hex,
// the two successes that are not 0 by name; nothing for the rest.
void add_result_words(int32_t result, call_outcome outcome) {
    if (outcome == CALL_REFUSED_BY_READER) {
        add_text(&line, " (reader result ");
        add_hex(&line, static_cast<uint32_t>(result) & 0xFF, 2);
        add_char(&line, ')');
    } else if (outcome == CALL_SUCCEEDED && result == RC_INQUIRE_OK) {
        add_text(&line, " (the reader answers)");
    } else if (outcome == CALL_SUCCEEDED && result == RC_DEVICE_OPEN) {
        add_text(&line, " (the port is open)");
    }
}

void write_call(const char* name, int32_t result, call_outcome outcome, const char* format, va_list arguments) {
    begin_line();
    add_text(&line, name);
    add_char(&line, '(');
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%' || c[1] == '\0') {
            add_char(&line, *c);
            continue;
        }
        switch (*++c) {
        case 'd': add_signed(&line, static_cast<int32_t>(va_arg(arguments, int))); break;
        case 'a': add_hex(&line, static_cast<uint32_t>(va_arg(arguments, int)), 4); break;
        case 'x': add_hex(&line, static_cast<uint32_t>(va_arg(arguments, int)) & 0xFF, 2); break;
        case 'k':
            if (!code_noted) {
                add_char(&line, '-');
            } else {
                add_spaced_hex(&line, code, code_count, secrets_shown ? nullptr : hide_from(code_count, 0));
            }
            break;
        default: add_char(&line, '%'); add_char(&line, *c); break;
        }
    }
    add_text(&line, ") = ");
    add_signed(&line, result);
    add_result_words(result, outcome);
    end_line();
}

}  // namespace

bool log_is_open() { return __atomic_load_n(&open_now, __ATOMIC_ACQUIRE); }

void reopen_log() {
    // A port opens: which card its reader holds is not known yet.
    card_type = NO_CARD_TYPE;
    select_sent = NO_CARD_TYPE;
    const setting_outcome outcome = platform_setting(LOG_VARIABLE, wanted, sizeof wanted);
    const bool secrets = secrets_setting();
    char reason[REASON_SIZE];
    const log_sink next = outcome == SETTING_READ ? platform_log_open(wanted, reason, sizeof reason) : LOG_SINK_NONE;
    if (outcome == SETTING_READ && next == LOG_SINK_NONE) report_refusal(reason);
    if (next != LOG_SINK_NONE) refused[0] = '\0';
    if (log_is_open() && outcome == SETTING_READ && same_text(wanted, target)) {
        // The same log goes on, in the file as it is now (one moved or
        // deleted meanwhile starts afresh), or where it was when that fails.
        if (next != LOG_SINK_NONE) {
            platform_log_close(sink);
            sink = next;
        }
        if (secrets != secrets_shown) {
            secrets_shown = secrets;
            note_secrets();
        }
        return;
    }
    if (log_is_open()) {
        begin_note();
        if (next != LOG_SINK_NONE) {
            add_text(&line, "the log goes on in ");
            add_printable(&line, wanted);
        } else {
            add_text(&line, outcome == SETTING_UNSET ? "log closed: TAVRIX_LOG is unset"
                                                     : "log closed: TAVRIX_LOG names no log that opens");
        }
        end_line();
        close_log();
    }
    if (next == LOG_SINK_NONE) return;
    sink = next;
    copy_text(target, wanted);
    secrets_shown = secrets;
    opened_at = platform_ticks();
    data_header = NO_HEADER;
    code_noted = false;
    code_may_follow = false;
    forget_exchange();
    set_open(true);
    note("log opened; times in ms since this line");
    note_secrets();
}

void forget_log_state() {
    close_log();
    refused[0] = '\0';
    card_type = NO_CARD_TYPE;
    select_sent = NO_CARD_TYPE;
    target[0] = '\0';
    secrets_shown = false;
    data_header = NO_HEADER;
    code_noted = false;
    code_may_follow = false;
    forget_exchange();
}

void log_call(const char* name, int32_t result, call_outcome outcome, const char* format, ...) {
    if (!log_is_open()) return;
    va_list arguments;
    va_start(arguments, format);
    write_call(name, result, outcome, format, arguments);
    va_end(arguments);
    code_noted = false;
}

void log_call_unlocked(const char* name, int32_t result, call_outcome outcome, const char* format, ...) {
    if (!log_is_open()) return;
    platform_lock();
    // The log may have closed while this thread waited for the lock.
    if (log_is_open()) {
        va_list arguments;
        va_start(arguments, format);
        write_call(name, result, outcome, format, arguments);
        va_end(arguments);
    }
    platform_unlock();
}

void log_code_argument(const uint8_t* bytes, uint32_t count) {
    if (!log_is_open()) return;
    code_count = count < CODE_SIZE ? count : CODE_SIZE;
    for (uint32_t i = 0; i < code_count; ++i) code[i] = bytes[i];
    code_noted = true;
}

void log_port_device(int32_t index, const port_device& device) {
    if (!log_is_open()) return;
    begin_note();
    add_port_number(index);
    add_text(&line, ": ");
    if (device.choice == PORT_REFUSED) {
        add_text(&line, device.variable);
        if (device.value[0] == '\0') {
            add_text(&line, " is too long");
        } else {
            add_text(&line, "=\"");
            add_printable(&line, device.value);
            add_text(&line, "\" names no device this system opens");
        }
        add_text(&line, ": nothing opened");
    } else {
        add_printable(&line, device.name);
        add_text(&line, " (");
        if (device.choice == PORT_BUILT_IN) {
            add_text(&line, "built in");
        } else {
            add_text(&line, device.variable);
            add_char(&line, '=');
            add_printable(&line, device.value);
        }
        add_char(&line, ')');
    }
    end_line();
}

void log_port_note(int32_t index, const char* device_name, const char* what, const char* reason) {
    if (!log_is_open()) return;
    begin_note();
    add_port_number(index);
    add_text(&line, ": ");
    add_printable(&line, device_name);
    add_char(&line, ' ');
    add_text(&line, what);
    if (reason != nullptr) {
        add_text(&line, ": ");
        add_printable(&line, reason);
    }
    end_line();
}

void log_request(const uint8_t* frame, uint32_t count) {
    if (!log_is_open() || count < 2) return;
    const uint8_t command = frame[1];
    char label[32];
    TextBuffer name = text_buffer(label, sizeof label);
    add_command_name(&name, command);
    char details[96];
    TextBuffer meaning = text_buffer(details, sizeof details);
    const int32_t header = command == CMD_DATA ? data_header : NO_HEADER;
    add_request_meaning(&meaning, frame, count, header, true);
    // A code's check byte would tell its sum: hidden with it.
    const bool* hidden_bytes = nullptr;
    if (header != NO_HEADER && data_phase_is_secret(static_cast<uint8_t>(header)) && !secrets_shown) {
        hidden_bytes = hide_from(count, 2);
    }
    if (header == CMD_WRITE) hidden_bytes = hide_span_secrets(count, count >= 3 ? count - 3 : 0);
    begin_line();
    add_frame_line(&line, HOST_TO_READER, label, frame_check_word(frame, count, count), details, frame, count,
                   hidden_bytes);
    end_line();
    if (command != CMD_DATA) {
        latest_command = command;
        data_header = command_has_data_phase(command) ? command : NO_HEADER;
    }
    const bool block_whole = count >= 7;
    if ((command == CMD_READ || command == CMD_WRITE) && block_whole) {
        for (uint32_t i = 0; i < 4; ++i) span_block[i] = frame[2 + i];
    }
    if (command == CMD_SELECT) {
        // Until the reader accepts it, the card it holds is unknown.
        card_type = NO_CARD_TYPE;
        select_sent = count >= 4 ? frame[2] : NO_CARD_TYPE;
    }
    if (command == CMD_READ_SECURITY || (command == CMD_READ && block_whole && span_holds_secret())) {
        code_may_follow = true;
    }
    forget_exchange();
}

void log_write_refused(const char* reason) {
    if (!log_is_open()) return;
    begin_note();
    add_text(&line, "the system refused the write: ");
    add_printable(&line, reason);
    end_line();
}

void log_collect(uint8_t byte) {
    if (!log_is_open()) return;
    if (collected_count < FRAME_BUFFER_SIZE) collected[collected_count] = byte;
    if (collected_count < UINT32_MAX) ++collected_count;
}

void log_deadline_passed(uint32_t deadline_ms) {
    if (!log_is_open()) return;
    passed_deadline = deadline_ms;
}

void log_reply(uint32_t expected) {
    if (!log_is_open()) return;
    if (collected_count > 0) reply_line(collected, stored_count(), expected, collected_count > stored_count());
    if (passed_deadline != 0) deadline_note(collected_count == 0);
    forget_exchange();
}

void log_discarded(const char* when) {
    if (!log_is_open()) return;
    if (collected_count > 0) discarded_line(collected_count, when);
    forget_exchange();
}

void log_resync_start() {
    if (!log_is_open()) return;
    note("the last reply did not come whole: resynchronising the line");
}

void log_resync_end(const uint8_t echo_reply[4], bool found, bool whole_deadline) {
    if (!log_is_open()) return;
    if (found) {
        // The echo's reply is the last four bytes; what came before them is junk.
        const uint32_t junk = collected_count - 4;
        if (junk > 0) discarded_line(junk, "while resynchronising");
        reply_line(echo_reply, 4, 1, false);
        note("line resynchronised");
    } else {
        if (collected_count > 0) discarded_line(collected_count, "while resynchronising");
        begin_note();
        add_text(&line, "no resynchronising echo within ");
        add_decimal(&line, whole_deadline ? RESYNC_DEADLINE_MS : FIRST_BYTE_DEADLINE_MS);
        add_text(&line, whole_deadline ? " ms in all" : " ms of the last byte");
        add_text(&line, ": the call fails, the line stays unsure");
        end_line();
    }
    forget_exchange();
}

void log_result_missing() {
    if (!log_is_open()) return;
    note("a data reply where a result reply was due: the rest may follow");
}

void log_out_of_step() {
    if (!log_is_open()) return;
    note("the next request waits for a quiet line first");
}

void log_drain_gave_up(uint32_t bound_ms) {
    if (!log_is_open()) return;
    begin_note();
    add_text(&line, "bytes still coming after ");
    add_decimal(&line, bound_ms);
    add_text(&line, " ms of draining: the call fails, the line stays unsure");
    end_line();
}

void log_line_table_full(uint32_t slots) {
    if (!log_is_open()) return;
    begin_note();
    add_text(&line, "no room for this line's state (");
    add_decimal(&line, slots);
    add_text(&line, " lines kept): every line without its own entry now counts as unsure");
    end_line();
}
