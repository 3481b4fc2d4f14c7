// The frame log (TAVRIX_LOG): one line per exported call, frame, run of
// discarded bytes and deadline that passed, for a host developer at a real
// reader. Each line starts with the milliseconds since the log was opened
// (the platform's tick counter), the process id and the thread id.
//
// Nothing is written while no log is open, and every function here returns
// at once then. The log's state belongs to the call lock: callers hold it
// (log_call_unlocked takes it itself). A log that cannot be opened or
// written changes nothing else: no result, no frame, no other file.
#ifndef TAVRIX_LINK_FRAME_LOG_H
#define TAVRIX_LINK_FRAME_LOG_H

#include <stdarg.h>
#include <stdint.h>

#include "link/call_cause.h"
#include "link/port_names.h"

// At each open of a port: opens, goes on with or closes the log as
// TAVRIX_LOG and TAVRIX_LOG_SECRETS say now. The same target goes on with
// the log and its time (its file opened again, so that one moved or deleted
// meanwhile is made afresh); another target starts a new log; unset or
// empty ends it. A target that does not open is told once on the standard
// error, with the platform's reason.
void reopen_log();
bool log_is_open();
// Closes the log, as at load. Unit tests start each case from it.
void forget_log_state();

// The exported call as "name(arguments) = result", and after a result
// byte of the reader "(reader result 0x57)", after the successes 100 and
// 128 their names ("(the reader answers)", "(the port is open)"). In format, %d is a
// signed decimal, %a 0x and at least four hex digits, %x 0x and two, each
// taking the next int32_t argument; %k is the code or key the call noted
// (log_code_argument): "**" per byte unless secrets are shown, "-" when the
// call read none.
void log_call(const char* name, int32_t result, call_outcome outcome, const char* format, ...);
// The same for a call that uses no port and so holds no lock: it takes the
// lock only to write, and only while a log is open.
void log_call_unlocked(const char* name, int32_t result, call_outcome outcome, const char* format, ...);
// The code or key bytes the current call read from its arguments.
void log_code_argument(const uint8_t* code, uint32_t count);

// Which device the port index opens, or why none is.
void log_port_device(int32_t index, const port_device& device);
// A note on the port after its name: an open that the system refused, a
// line that refused its settings, or how it opened; and the system's
// reason when there is one (else null).
void log_port_note(int32_t index, const char* device_name, const char* what, const char* reason);

// A request frame about to be written; the system's refusal to write it,
// with its reason.
void log_request(const uint8_t* frame, uint32_t count);
void log_write_refused(const char* reason);

// Bytes read from the line are collected one by one, then written as the
// reply they make, or as a run of discarded bytes.
void log_collect(uint8_t byte);
// A per-byte deadline that passed while collecting.
void log_deadline_passed(uint32_t deadline_ms);
// The collected bytes as the reply to the latest request: expected is the
// data count a data reply carries. Then the deadline, if one passed.
void log_reply(uint32_t expected);
// The collected bytes as discarded, "before the request" or the like.
void log_discarded(const char* when);

// A resynchronisation of an unsure line: its start, and its end. found: the
// last four bytes collected were echo_reply; else whole_deadline says
// whether the whole hunt, rather than one byte's wait, ran out.
void log_resync_start();
void log_resync_end(const uint8_t echo_reply[4], bool found, bool whole_deadline);

// A data reply where a result reply was due.
void log_result_missing();

// A whole reply of the wrong kind, or bytes after an acknowledgement: the
// next request waits for a quiet line.
void log_out_of_step();
// The drain before a request still got bytes after bound_ms.
void log_drain_gave_up(uint32_t bound_ms);
// A line that was not sure found no room among the slots kept per handle.
void log_line_table_full(uint32_t slots);

#endif
