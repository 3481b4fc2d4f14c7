// Where the soak puts the faults it judges by results, and the card data
// it lays for them.
#ifndef TAVRIX_SOAK_EPISODE_H
#define TAVRIX_SOAK_EPISODE_H

#include <vector>

#include "soak_model.h"
#include "soak_run.h"

namespace soak {

// The exchanges whose reply, repeated ahead of the next one's, its kind or
// length gives away: a repeat of a reply of the same kind and length as the
// one due is the due reply to every host that adds nothing to a sound line.
std::vector<int> dup_targets(const Session& dry);

// The exchanges of a call whose reply may carry planted frames: a whole
// chunk read from the free bytes, which the reader will answer.
std::vector<int> frame_data_targets(const Session& dry);

// Card bytes that hold the reply to the next resync's echo (value) and,
// after it, the start of a data reply or a whole result reply 0: a hunt that
// takes the first for its echo's reply takes the second for the next reply.
Bytes frames_in_data(uint8_t value, bool result_behind);

// Lays bytes into the simulated card and the model alike.
bool plant(Control& control, Card& model, uint32_t address, const Bytes& bytes);

}  // namespace soak

#endif
