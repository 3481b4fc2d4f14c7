// The device-handle calls that answer with a constant, each called through
// its declared prototype and again with exactly its documented number of
// argument slots.
#ifndef TAVRIX_E2E_CONSTANT_ANSWERS_H
#define TAVRIX_E2E_CONSTANT_ANSWERS_H

#include "scenario.h"

namespace e2e {

// Results (0; 9600 for chk_baud; val_read stores 0), the arguments each
// removes from the stack, and that no frame reaches simulator A.
void check_constant_answers(Context& ctx);

}  // namespace e2e

#endif
