// Fresh guest cards: a 4442 card whose block 0 holds the header, a directory
// and the bytes that give the card key; block 1 and the record block carry
// their plain bytes enciphered under that key; the security code is the card
// code enciphered as one group. The layout is built here, independently of
// the library's guest card calls, so that tests of those calls are honest.
#ifndef TAVRIX_SIM_GUEST_CARD_MAKER_H
#define TAVRIX_SIM_GUEST_CARD_MAKER_H

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "card.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

using Triplet = std::array<uint8_t, 3>;

constexpr uint32_t GUEST_BLOCK_BYTES = 32;
constexpr uint32_t GUEST_DIRECTORY_AT = tavrix::GUEST_DIRECTORY_START;  // entry k at byte 14 + k, k = 0..6
constexpr unsigned GUEST_LAST_ENTRY = 6;
using tavrix::GUEST_RECORD_MARK;
constexpr size_t GUEST_PLAIN_BYTES = 30;       // bytes 1 to 30 of block 1 and the record
constexpr size_t GUEST_KEY_SOURCE_BYTES = 12;  // four per key byte

struct GuestCardPlan {
    Triplet code{};                 // the card code the host presents
    unsigned entry = 1;             // directory entry of the record, 1 to 6
    std::optional<unsigned> second_entry;  // a later entry that also holds the mark
    uint32_t seed = 1;              // for the key-source bytes when none are given
    // Block 0's bytes at CARD_KEY_POSITIONS, row by row (key byte 0 first).
    std::optional<Bytes> key_source;
    std::optional<Bytes> block1_plain;  // plain bytes 1 to 30
    std::optional<Bytes> record_plain;  // plain bytes 1 to 30; the last is the sequence byte
};

struct GuestCard {
    std::unique_ptr<Card> card;  // a fresh, unpowered 4442
    Triplet key{};
    Triplet security_code{};     // the card code enciphered under the key
    uint32_t record_address = 0;
};

// Why the plan cannot make a card, or "" when it can.
std::string check_guest_plan(const GuestCardPlan& plan);

// The card for a plan that check_guest_plan accepts.
GuestCard make_guest_card(const GuestCardPlan& plan);

// Key byte j: 0xFF minus the 8-bit sum of block 0's bytes at row j of
// CARD_KEY_POSITIONS.
Triplet guest_card_key(const uint8_t* block0);

// 0xFF minus the 8-bit sum of a block's bytes 0 to 30.
uint8_t guest_check_byte(const uint8_t* block);

// Six hex digits.
std::optional<Triplet> parse_card_code(const std::string& text);

// "record=64 key=1A2B3C security=4D5E6F": what a test needs to know.
std::string describe_guest_card(const GuestCard& guest);

}  // namespace tavrix::sim

#endif
