// What the simulator saw and holds, read back through its control channel:
// the requests since its last clear, the card and the reader's session.
#ifndef TAVRIX_SOAK_TRAFFIC_H
#define TAVRIX_SOAK_TRAFFIC_H

#include <string>
#include <vector>

#include "soak_model.h"
#include "soak_run.h"

namespace soak {

// A frame the simulator listed: 'H' a request, 'J' junk from the host.
struct SeenFrame {
    char direction;
    Bytes bytes;
};

// The host's frames since the last clear, in line order (replies left out).
bool read_requests(Control& control, std::vector<SeenFrame>& frames);
// The card and session as the simulator holds them.
bool read_card(Control& control, Card& card);
bool same_session(const Card& a, const Card& b);

// True when the reader saw exactly these requests: a call's own by its
// command (an echo by its value too), a resync's echo byte for byte.
bool requests_match(const std::vector<Request>& expected, const std::vector<SeenFrame>& seen);
std::string describe(const std::vector<Request>& requests);    // "[01 05 resync] [08] ..."
std::string describe(const std::vector<SeenFrame>& frames);   // "[H 80 01 05 79] ..."

}  // namespace soak

#endif
