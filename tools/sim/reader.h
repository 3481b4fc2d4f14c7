// The reader: answers each request frame as the real one does, and holds the
// card, its power and the selected card type.
#ifndef TAVRIX_SIM_READER_H
#define TAVRIX_SIM_READER_H

#include <memory>
#include <optional>

#include "card.h"
#include "frame_parser.h"

namespace tavrix::sim {

Bytes data_reply(const Bytes& data);
Bytes result_reply(uint8_t result);

class Reader {
public:
    explicit Reader(std::unique_ptr<Card> card = nullptr);

    // The complete reply frame for one request.
    Bytes handle(const ParsedFrame& request);

    Card* card() { return card_.get(); }
    const Card* card() const { return card_.get(); }
    // A new card starts unpowered, and the reader detects its type again.
    void insert(std::unique_ptr<Card> card);
    void remove() { insert(nullptr); }

    bool powered() const { return powered_; }
    std::optional<uint8_t> selected() const { return selected_; }
    uint32_t beeps() const { return beeps_; }
    // Grows with every insert or removal.
    uint32_t generation() const { return generation_; }

private:
    struct Header {
        uint8_t command;
        uint8_t block[4];
    };

    uint8_t control(uint8_t command, const Bytes& data);
    // Why a card command cannot run now, or OK.
    uint8_t card_gate() const;
    Bytes card_command(uint8_t command, const Bytes& data);
    uint8_t two_phase(Phase phase, const Header& header, const Bytes& payload);

    std::unique_ptr<Card> card_;
    bool powered_ = false;
    std::optional<uint8_t> selected_;
    std::optional<Header> pending_;
    uint32_t beeps_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace tavrix::sim

#endif
