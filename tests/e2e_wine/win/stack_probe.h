// Calls an export with a given number of 32-bit argument slots and measures
// how many bytes of them it left on the stack: a standard-call function
// removes exactly its own arguments, so anything but 0 means the export
// takes a different number of arguments than its callers push.
#ifndef TAVRIX_E2E_STACK_PROBE_H
#define TAVRIX_E2E_STACK_PROBE_H

#include <cstdint>

namespace e2e {

struct ProbedCall {
    int32_t result;
    int32_t bytes_left;  // pushed but not removed (negative: removed too many)
};

ProbedCall call_with_slots(const void* function, const int32_t* slots, int32_t count);

}  // namespace e2e

#endif
