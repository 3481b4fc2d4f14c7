// Calls an export with a given number of 32-bit argument slots and measures
// how many bytes of them it left on the stack: a standard-call function
// removes exactly its own arguments, so anything but 0 means the export
// takes a different number of arguments than its callers push.
//
// 32-bit builds only (stack_probe_x86.cpp). In 64-bit code the caller
// removes its own arguments, so there is nothing to measure and
// stack_probe_x64.cpp answers every call with no measurement.
#ifndef TAVRIX_E2E_STACK_PROBE_H
#define TAVRIX_E2E_STACK_PROBE_H

#include <cstdint>
#include <optional>

namespace e2e {

struct ProbedCall {
    int32_t result;
    int32_t bytes_left;  // pushed but not removed (negative: removed too many)
};

// Nothing (and no call made) where the build cannot measure.
std::optional<ProbedCall> call_with_slots(const void* function, const int32_t* slots, int32_t count);

}  // namespace e2e

#endif
