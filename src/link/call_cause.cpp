// The cause of the latest call on this thread that did not succeed, and the
// two calls that put results and causes into words.
#include "link/call_cause.h"

#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// A call's name, the stage, the cause and the system's reason.
constexpr uint32_t CAUSE_SIZE = 384;
constexpr uint32_t STAGE_SIZE = 96;

// The call in progress: its stage and the cause noted, if any.
thread_local char stage_chars[STAGE_SIZE];
thread_local uint32_t stage_length = 0;
thread_local int32_t data_header = NO_HEADER;
thread_local char pending_chars[CAUSE_SIZE];
thread_local TextBuffer pending = {nullptr, 0, 0};
thread_local bool cause_noted = false;
thread_local bool reader_refused = false;
// What tavrix_last_error gives: empty after a success.
thread_local char kept_chars[CAUSE_SIZE];
thread_local uint32_t kept_length = 0;

bool library_failure(int32_t result) {
    return result == RC_LINK || result == RC_VERIFY || result == RC_RECORD || result == RC_CARD_TYPE;
}

// The cause of a failure no place noted: the result's meaning. A 10 before
// any request can only be an argument the call refused.
void note_fallback(int32_t result) {
    if (result == RC_VERIFY && stage_length == 0) {
        note_cause("an argument is outside its limits, or its hex text is not hex: nothing was sent");
        return;
    }
    note_cause(tavrix_result_text(result));
}

// The reader's refusals in words, one text per result byte, made when the
// library is compiled: constant texts that carry their byte.
constexpr char REFUSAL_WORDS[] = "the reader refused the command: result byte 0x";
constexpr uint32_t REFUSAL_SIZE = sizeof REFUSAL_WORDS + 2;

struct RefusalTexts {
    char text[256][REFUSAL_SIZE];
};

constexpr char hex_digit(uint32_t value) { return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10); }

constexpr RefusalTexts make_refusal_texts() {
    RefusalTexts texts{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t at = 0;
        for (; REFUSAL_WORDS[at] != '\0'; ++at) texts.text[byte][at] = REFUSAL_WORDS[at];
        texts.text[byte][at] = hex_digit(byte >> 4);
        texts.text[byte][at + 1] = hex_digit(byte & 0xF);
        texts.text[byte][at + 2] = '\0';
    }
    return texts;
}

constexpr RefusalTexts REFUSAL_TEXTS = make_refusal_texts();

}  // namespace

void begin_call_cause() {
    stage_length = 0;
    data_header = NO_HEADER;
    cause_noted = false;
    reader_refused = false;
}

call_outcome end_call_cause(const char* name, int32_t result) {
    const bool succeeded = result == RC_OK || (!cause_noted && !library_failure(result));
    if (succeeded) {
        kept_length = 0;
        kept_chars[0] = '\0';
        return CALL_SUCCEEDED;
    }
    if (!cause_noted) note_fallback(result);
    TextBuffer kept = text_buffer(kept_chars, sizeof kept_chars);
    add_text(&kept, name);
    add_text(&kept, ": ");
    add_text(&kept, pending_chars);
    kept_length = kept.length;
    return reader_refused ? CALL_REFUSED_BY_READER : CALL_FAILED;
}

void note_request_stage(const uint8_t* frame, uint32_t count) {
    if (count < 2) return;
    // A CMD_DATA frame is told by the header before it.
    const int32_t header = frame[1] == CMD_DATA ? data_header : NO_HEADER;
    if (frame[1] != CMD_DATA) data_header = command_has_data_phase(frame[1]) ? frame[1] : NO_HEADER;
    TextBuffer stage = text_buffer(stage_chars, sizeof stage_chars);
    add_command_name(&stage, frame[1]);
    char meaning_chars[STAGE_SIZE];
    TextBuffer meaning = text_buffer(meaning_chars, sizeof meaning_chars);
    add_request_meaning(&meaning, frame, count, header, true);
    if (meaning.length > 0) {
        add_char(&stage, ' ');
        add_text(&stage, meaning_chars);
    }
    stage_length = stage.length;
}

TextBuffer* start_cause() {
    if (cause_noted) return nullptr;
    cause_noted = true;
    pending = text_buffer(pending_chars, sizeof pending_chars);
    if (stage_length > 0) {
        add_text(&pending, stage_chars);
        add_text(&pending, ": ");
    }
    return &pending;
}

void note_cause(const char* words) {
    TextBuffer* cause = start_cause();
    if (cause != nullptr) add_text(cause, words);
}

void note_system_cause(const char* words, const char* reason) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, words);
    add_text(cause, ": ");
    add_text(cause, reason);
}

void note_reader_refusal(uint8_t result) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, REFUSAL_TEXTS.text[result]);
    reader_refused = true;
}

bool cause_mark() { return cause_noted; }

void forget_causes_since(bool mark) {
    if (mark) return;
    cause_noted = false;
    reader_refused = false;
}

void forget_call_cause() {
    begin_call_cause();
    kept_length = 0;
    kept_chars[0] = '\0';
}

extern "C" {

const char* TAVRIX_CALL tavrix_result_text(int32_t code) {
    switch (code) {
    case RC_OK: return "success";
    case RC_LINK:
        return "link failure: no port open, no answer in time, or a reply that broke off or was malformed "
               "(tavrix_last_error says which); the reader's own result 0x04 reads the same";
    case RC_VERIFY:
        return "verification failure: a reply with a wrong check byte, an echo that differed, or an argument "
               "or hex text the library refused; the reader's own result 0x0A reads the same";
    case RC_RECORD: return "the card holds no guest record, or its directory or a block is malformed";
    case RC_CARD_TYPE: return "the card lacks the 4442 answer-to-reset header";
    case RC_INQUIRE_OK: return "success of inquire: the reader answers";
    case RC_DEVICE_OPEN: return "success of ic_init and auto_init: the port is open";
    default: break;
    }
    if (code > 0 && code <= 0xFF) return REFUSAL_TEXTS.text[code];
    return "not a result this library gives";
}

int32_t TAVRIX_CALL tavrix_last_error(char* buffer, int32_t size) {
    if (buffer != nullptr && size > 0) {
        const uint32_t room = static_cast<uint32_t>(size) - 1;
        const uint32_t count = kept_length < room ? kept_length : room;
        for (uint32_t i = 0; i < count; ++i) buffer[i] = kept_chars[i];
        buffer[count] = '\0';
    }
    return static_cast<int32_t>(kept_length);
}

}  // extern "C"
