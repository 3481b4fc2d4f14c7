// Every exported call that uses the port or the link's state runs whole
// under the library's lock: a span read of many frames is never split by
// another thread's frames. The lock is not re-entrant, so a body never
// calls an export. Calls that touch no port take no lock. Every
// exported call is written to the frame log, when one is open, with its
// arguments and result (link/frame_log.h), and keeps why it failed for
// tavrix_last_error (link/call_cause.h).
#ifndef TAVRIX_LINK_CALL_LOCK_H
#define TAVRIX_LINK_CALL_LOCK_H

#include <stdint.h>

#include "link/call_cause.h"
#include "link/frame_log.h"
#include "platform/platform.h"

// Evaluates the call's body under the lock, logs the call (its arguments
// as the format and values after the body describe them, see log_call) and
// returns its result.
#define RETURN_LOCKED(expression, ...)                              \
    do {                                                            \
        platform_lock();                                            \
        begin_call_cause();                                         \
        const int32_t locked_result_ = (expression);                \
        const call_outcome locked_outcome_ =                        \
            end_call_cause(__func__, locked_result_);               \
        log_call(__func__, locked_result_, locked_outcome_, __VA_ARGS__); \
        platform_unlock();                                          \
        return locked_result_;                                      \
    } while (0)

// The same for a call that uses no port: no lock, unless a log line is due.
#define RETURN_LOGGED(expression, ...)                              \
    do {                                                            \
        begin_call_cause();                                         \
        const int32_t logged_result_ = (expression);                \
        const call_outcome logged_outcome_ =                        \
            end_call_cause(__func__, logged_result_);               \
        log_call_unlocked(__func__, logged_result_, logged_outcome_, __VA_ARGS__); \
        return logged_result_;                                      \
    } while (0)

#endif
