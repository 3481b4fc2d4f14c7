// Every exported call that uses the port or the link's state runs whole
// under the library's lock: a span read of many frames is never split by
// another thread's frames. Calls that touch no port take no lock.
#ifndef TAVRIX_LINK_CALL_LOCK_H
#define TAVRIX_LINK_CALL_LOCK_H

#include <stdint.h>

#include "platform/platform.h"

// Evaluates the call's body under the lock and returns its result.
#define RETURN_LOCKED(expression)                         \
    do {                                                  \
        platform_lock();                                  \
        const int32_t locked_result_ = (expression);      \
        platform_unlock();                                \
        return locked_result_;                            \
    } while (0)

#endif
