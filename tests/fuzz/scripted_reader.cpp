/*
 * Cuts the rest of the fuzz input into replies and answers each frame written to the line with the
 * next one. A header byte selects each reply's shape, delay and gap. script_from uses up the
 * input, so a caller must take its own arguments first.
 */
#include "scripted_reader.h"

#include <memory>

#include "tavrix_protocol.h"

namespace fuzz {

namespace {

// Around the 1000 ms first-byte and 100 ms next-byte deadlines.
constexpr uint32_t DELAYS[8] = {1, 2, 40, 99, 999, 1000, 1001, 1003};
constexpr uint32_t GAPS[8] = {0, 1, 2, 50, 99, 100, 101, 103};

enum Shape : uint8_t { RAW, DATA_REPLY, RESULT_REPLY, RAW_WITH_CHECK };

}  // namespace

std::deque<ScriptedReply> script_from(FuzzedDataProvider& input) {
    std::deque<ScriptedReply> script;
    while (input.remaining_bytes() > 0) {
        const uint8_t header = input.ConsumeIntegral<uint8_t>();
        const auto length = input.ConsumeIntegralInRange<uint16_t>(0, tavrix::FRAME_BUFFER_SIZE + 4);
        Bytes body = input.ConsumeBytes<uint8_t>(length);
        // Bits 0-1 pick the shape, 2-4 the delay and 5-7 the gap: 0x36 gives RESULT_REPLY, a delay
        // of 1000 and a gap of 1.
        ScriptedReply reply{{}, DELAYS[(header >> 2) & 7], GAPS[(header >> 5) & 7]};
        switch (static_cast<Shape>(header & 3)) {
        case RAW:
            reply.bytes = body;
            break;
        case DATA_REPLY:
            reply.bytes = data_reply(body);
            break;
        case RESULT_REPLY:
            reply.bytes = result_reply(body.empty() ? 0 : body[0]);
            break;
        case RAW_WITH_CHECK:
            if (!body.empty()) body.back() = tavrix::frame_check_byte(body.data(), body.size() - 1);
            reply.bytes = body;
            break;
        }
        script.push_back(std::move(reply));
    }
    return script;
}

void play(std::deque<ScriptedReply> script) {
    // Held by shared_ptr so that copies of the callable still draw from one script.
    auto remaining = std::make_shared<std::deque<ScriptedReply>>(std::move(script));
    line().reader = [remaining](const Bytes&) {
        if (remaining->empty()) return;
        const ScriptedReply& next = remaining->front();
        line().send(next.bytes, next.delay, next.gap);
        remaining->pop_front();
    };
}

}  // namespace fuzz
