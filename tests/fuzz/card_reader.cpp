/*
 * Plays a reader on the fake line, answering each request from the shared card memory. A write
 * takes two frames: the header arms a PendingWrite, and a later data frame uses it up.
 */
#include "card_reader.h"

#include "tavrix_protocol.h"

namespace fuzz {

namespace {

struct PendingWrite {
    bool armed = false;
    uint32_t address = 0;
    uint32_t count = 0;
};

uint32_t block_address(const Bytes& f) { return f[2] | (f[3] << 8); }

}  // namespace

void serve_card(std::shared_ptr<CardMemory> card) {
    // Shared ownership keeps this state alive in the callback after serve_card returns.
    auto pending = std::make_shared<PendingWrite>();
    line().reader = [card, pending](const Bytes& f) {
        const uint8_t command = f[1];
        const uint32_t delay = 2, gap = 1;
        if (command == tavrix::CMD_READ && f.size() == 7) {
            Bytes data;
            // The mask wraps addresses at 256: 0xFF is followed by 0x00.
            for (uint32_t i = 0; i < f[5]; ++i) data.push_back(card->bytes[(block_address(f) + i) & 0xFF]);
            line().send(data_reply(data), delay, gap);
            return;
        }
        if (command == tavrix::CMD_WRITE && f.size() == 7) {
            *pending = {true, block_address(f), f[5]};
        } else if (command == tavrix::CMD_DATA && pending->armed) {
            // The last byte is the check byte, so a 6-byte frame stores at most 3 bytes, whatever
            // the count.
            for (uint32_t i = 0; i < pending->count && 2 + i < f.size() - 1; ++i)
                card->bytes[(pending->address + i) & 0xFF] = f[2 + i];
            pending->armed = false;
        }
        line().send(result_reply(0), delay, gap);
    };
}

}  // namespace fuzz
