// The cause of the latest call on this thread that did not succeed, and the
// two calls that put results and causes into words.
#include "link/call_cause.h"

#include "platform/platform.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace tavrix;

namespace {

// A call's name, the stage, the cause and the system's reason.
constexpr uint32_t CAUSE_SIZE = 384;
constexpr uint32_t STAGE_SIZE = 96;

// A thread's state, in its block of the platform (platform_thread_block):
// the call in progress (its stage, the header of a data phase, the cause
// noted if any) and what tavrix_last_error gives, empty after a success.
struct CauseState {
    char stage_chars[STAGE_SIZE];
    uint32_t stage_length;
    int32_t data_header;
    char pending_chars[CAUSE_SIZE];
    TextBuffer pending;
    bool cause_noted;
    bool reader_refused;
    char kept_chars[CAUSE_SIZE];
    uint32_t kept_length;
};
static_assert(sizeof(CauseState) <= THREAD_BLOCK_SIZE, "a thread's state fits its block");

// What a thread without a block of its own gives.
constexpr char NO_BLOCK_TEXT[] = "the library keeps the causes of as many threads as it has room for; "
                                 "this thread's were not kept";

// Null for a thread the platform keeps no block for: its causes are lost.
CauseState* state() { return static_cast<CauseState*>(platform_thread_block()); }

bool library_failure(int32_t result) {
    return result == RC_LINK || result == RC_VERIFY || result == RC_RECORD || result == RC_CARD_TYPE;
}

// The cause of a failure no place noted: the result's meaning, as a
// finding (the latest request did not fail: the call judged what came). A
// 10 before any request can only be an argument the call refused.
void note_fallback(const CauseState& s, int32_t result) {
    if (result == RC_VERIFY && s.stage_length == 0) {
        note_cause("an argument is outside its limits, or its hex text is not hex: nothing was sent");
        return;
    }
    note_finding(tavrix_result_text(result));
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
    CauseState* s = state();
    if (s == nullptr) return;
    s->stage_length = 0;
    s->data_header = NO_HEADER;
    s->cause_noted = false;
    s->reader_refused = false;
}

call_outcome end_call_cause(const char* name, int32_t result) {
    CauseState* s = state();
    const bool noted = s != nullptr && s->cause_noted;
    const bool succeeded = result == RC_OK || (!noted && !library_failure(result));
    if (s == nullptr) return succeeded ? CALL_SUCCEEDED : CALL_FAILED;
    if (succeeded) {
        s->kept_length = 0;
        s->kept_chars[0] = '\0';
        return CALL_SUCCEEDED;
    }
    if (!noted) note_fallback(*s, result);
    TextBuffer kept = text_buffer(s->kept_chars, sizeof s->kept_chars);
    add_text(&kept, name);
    add_text(&kept, ": ");
    add_text(&kept, s->pending_chars);
    s->kept_length = kept.length;
    return s->reader_refused ? CALL_REFUSED_BY_READER : CALL_FAILED;
}

void note_request_stage(const uint8_t* frame, uint32_t count) {
    CauseState* s = state();
    if (s == nullptr || count < 2) return;
    // A CMD_DATA frame is told by the header before it.
    const int32_t header = frame[1] == CMD_DATA ? s->data_header : NO_HEADER;
    if (frame[1] != CMD_DATA) s->data_header = command_has_data_phase(frame[1]) ? frame[1] : NO_HEADER;
    TextBuffer stage = text_buffer(s->stage_chars, sizeof s->stage_chars);
    add_command_name(&stage, frame[1]);
    char meaning_chars[STAGE_SIZE];
    TextBuffer meaning = text_buffer(meaning_chars, sizeof meaning_chars);
    add_request_meaning(&meaning, frame, count, header, true);
    if (meaning.length > 0) {
        add_char(&stage, ' ');
        add_text(&stage, meaning_chars);
    }
    s->stage_length = stage.length;
}

TextBuffer* start_cause() {
    CauseState* s = state();
    if (s == nullptr || s->cause_noted) return nullptr;
    s->cause_noted = true;
    s->pending = text_buffer(s->pending_chars, sizeof s->pending_chars);
    if (s->stage_length > 0) {
        add_text(&s->pending, s->stage_chars);
        add_text(&s->pending, ": ");
    }
    return &s->pending;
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

void note_finding(const char* words) {
    CauseState* s = state();
    if (s != nullptr && !s->cause_noted) s->stage_length = 0;
    note_cause(words);
}

void note_reader_refusal(uint8_t result) {
    TextBuffer* cause = start_cause();
    if (cause == nullptr) return;
    add_text(cause, REFUSAL_TEXTS.text[result]);
    state()->reader_refused = true;
}

bool cause_mark() {
    const CauseState* s = state();
    return s != nullptr && s->cause_noted;
}

void forget_causes_since(bool mark) {
    CauseState* s = state();
    if (mark || s == nullptr) return;
    s->cause_noted = false;
    s->reader_refused = false;
}

void forget_call_cause() {
    begin_call_cause();
    CauseState* s = state();
    if (s == nullptr) return;
    s->kept_length = 0;
    s->kept_chars[0] = '\0';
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
    const CauseState* s = state();
    const char* text = s != nullptr ? s->kept_chars : NO_BLOCK_TEXT;
    const uint32_t length = s != nullptr ? s->kept_length : sizeof NO_BLOCK_TEXT - 1;
    if (buffer != nullptr && size > 0) {
        const uint32_t room = static_cast<uint32_t>(size) - 1;
        const uint32_t count = length < room ? length : room;
        for (uint32_t i = 0; i < count; ++i) buffer[i] = text[i];
        buffer[count] = '\0';
    }
    return static_cast<int32_t>(length);
}

}  // extern "C"
