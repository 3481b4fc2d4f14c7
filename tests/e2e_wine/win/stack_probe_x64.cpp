// 64-bit builds: the caller removes its own arguments, so no export can
// leave the stack unbalanced and nothing is measured.
#include "stack_probe.h"

namespace e2e {

std::optional<ProbedCall> call_with_slots(const void*, const int32_t*, int32_t) { return std::nullopt; }

}  // namespace e2e
