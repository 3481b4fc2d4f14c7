// Why the latest exported call on this thread did not succeed, for
// tavrix_last_error. The places that know a cause (the port, the transport,
// the reader commands) note it as it happens, whether a frame log is open or
// not; the export macros (link/call_lock.h) start each call afresh and, at
// its end, keep the cause with the call's name, or clear it on a success.
// Thread-local fixed buffers: nothing is allocated, nothing is shared.
#ifndef TAVRIX_LINK_CALL_CAUSE_H
#define TAVRIX_LINK_CALL_CAUSE_H

#include <stdint.h>

#include "tavrix_frame_text.h"

// How a call ended, for the frame log's call line.
enum call_outcome {
    CALL_SUCCEEDED = 0,
    CALL_FAILED = 1,           // a cause of the library's own
    CALL_REFUSED_BY_READER = 2 // the result is the reader's result byte
};

// At the start of an exported call: no cause, no request yet.
void begin_call_cause();
// At its end: keeps "name: cause" for tavrix_last_error, or clears it on a
// success. A call succeeds with RC_OK, or with any result when no cause was
// noted and the result is not one of the library's failure codes (inquire's
// 100, ic_init's 128, a probe's card number).
call_outcome end_call_cause(const char* name, int32_t result);

// The request the call is in: its command and what its block means. Every
// cause noted after it names it as the stage.
void note_request_stage(const uint8_t* frame, uint32_t count);

// The first cause noted in a call is the one kept: what follows it is its
// consequence. start_cause gives the text to add the cause's words to, the
// stage already in it, or null when a cause is noted already.
tavrix::TextBuffer* start_cause();
void note_cause(const char* words);
// The words, ": " and the system's reason (platform_failure_reason).
void note_system_cause(const char* words, const char* reason);
// Room for the system's reason.
constexpr uint32_t SYSTEM_REASON_SIZE = 192;
// A cause the call found in what came rather than in an exchange (a guest
// record that does not add up): no stage.
void note_finding(const char* words);
// The reader's result byte other than 0 where a result was due.
void note_reader_refusal(uint8_t result);
// For a step whose answer the call sets aside (a probe's select, the
// power-on before a span): take a mark before it, and after it forget what
// it noted; a cause noted before the mark stays.
bool cause_mark();
void forget_causes_since(bool mark);

// The state a fresh thread has. Unit tests start each case from it.
void forget_call_cause();

#endif
