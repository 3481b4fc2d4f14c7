// The words for what an operation did and where it failed, shared by the
// command line and the console: each sentence exists here once.
#ifndef TAVRIX_CLI_OPERATIONS_OPERATION_TEXT_H
#define TAVRIX_CLI_OPERATIONS_OPERATION_TEXT_H

#include <stdint.h>

#include <string>

#include "operation.h"
#include "results.h"

namespace tavrix::cli {

// "0x0040"
std::string address_text(uint32_t address);
// "3 bytes at 0x0040"
std::string span_text(uint32_t address, uint32_t length);
// "a 4442 card holds 256"
std::string card_holds(const CardType& type);
// "a 4442 card takes writes only after its code": the hint of a write
// refused, or refused at once, for want of the code.
std::string code_first_text(const CardType& type);

// "3 attempts left", "1 attempt left", or that the card is blocked for good.
std::string attempts_text(int attempts);
// After a refusal, from the attempts before and after it (-1: not known):
// "the code was wrong and used an attempt: 2 attempts left", the blocked
// card's words, or "" when no attempt was used (the refusal came later).
std::string refusal_note(int before, int after);
// The protected bytes as ranges, "0-3, 8"; empty when none is protected.
std::string protected_ranges(const std::string& bits);
// The security memory's counter: "error counter: 0x07, 3 attempts left".
std::string counter_text(const Result& result);
// "wrote 3 bytes at 0x0040", then ", read back and verified" when it was.
std::string wrote_text(const Span& span, bool verified);

// The sentences of what was done, where both adapters say the same.
std::string reader_answers_text(int port);  // "COM1 (...): the reader answers (handshake and inquire)"
std::string power_text(bool on);            // "card power on"
extern const char* const CODE_CHANGED_TEXT;
extern const char* const GUEST_WRITTEN_TEXT;

// "128 of 256 bytes were read": how far a dump got before it failed.
std::string partial_text(const Result& result);

// What kind of trouble a failure's cause tells, for its next step.
enum class CauseKind {
    other,        // a refusal, a finding: the message says what to do, if anything
    no_reply,     // the reader did not answer in time
    broken_reply, // a reply broke off, came malformed or failed its check
    device_gone,  // the system refused the write: the device went away
};
CauseKind cause_kind(const StageFailure& failure);
// The one next step for that kind of cause; empty for other.
std::string next_step(const StageFailure& failure);

// What failed, as the tool says it: "presenting the code: the reader
// refused the command: result byte 0x57; 2 attempts left"; where the code
// stands for several causes (4, 10), the library's words for the cause
// instead: "card power on: power_on: POWER on: no reply within 1000 ms".
// code_hint ends a
// write refused for want of a code (" (...: give --code)"), or is empty;
// go_on_hint ends the stop before a card's last attempt (" (give
// --last-attempt to present it)").
std::string failure_message(const Request& request, const Result& result, const std::string& code_hint,
                            const std::string& go_on_hint);
// The exit status of that failure.
ExitStatus failure_status(const StageFailure& failure);

}  // namespace tavrix::cli

#endif
