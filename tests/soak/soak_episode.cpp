#include "soak_episode.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "soak_calls.h"
#include "tavrix_protocol.h"

namespace soak {

namespace {

// The reply the reader gives an exchange on a sound line: its status and
// length.
std::pair<bool, uint32_t> reply_shape(const Exchange& e) {
    const bool result = e.refusal != 0 || e.reply == Reply::ack;
    return {result, result ? 4 : 3 + e.data_length};
}

}  // namespace

std::vector<int> frame_data_targets(const Session& dry) {
    std::vector<int> targets;
    for (size_t k = 0; k < dry.exchanges().size(); ++k) {
        const Exchange& e = dry.exchanges()[k];
        if (e.command == tavrix::CMD_READ && e.data_length == 32 && e.refusal == 0 &&
            e.address >= static_cast<int>(FREE_FROM))
            targets.push_back(static_cast<int>(k));
    }
    return targets;
}

std::vector<int> dup_targets(const Session& dry) {
    std::vector<int> targets;
    for (size_t k = 1; k < dry.exchanges().size(); ++k)
        if (reply_shape(dry.exchanges()[k - 1]) != reply_shape(dry.exchanges()[k])) targets.push_back(static_cast<int>(k));
    return targets;
}

Bytes frames_in_data(uint8_t value, bool result_behind) {
    uint8_t bytes[8] = {tavrix::FRAME_LEAD, tavrix::REPLY_DATA, value, 0, tavrix::FRAME_LEAD, 0, 0, 0};
    bytes[3] = tavrix::frame_check_byte(bytes, 3);
    if (!result_behind) {
        bytes[5] = tavrix::REPLY_DATA;
        return Bytes(bytes, bytes + 6);
    }
    bytes[5] = tavrix::REPLY_RESULT;
    bytes[7] = tavrix::frame_check_byte(bytes + 4, 3);
    return Bytes(bytes, bytes + 8);
}

bool plant(Control& control, Card& model, uint32_t address, const Bytes& bytes) {
    std::string line = "setmem " + std::to_string(address) + " ";
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    std::copy(bytes.begin(), bytes.end(), model.memory.begin() + address);
    return control.command(line);
}

}  // namespace soak
