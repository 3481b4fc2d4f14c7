#include "guest_card_maker.h"

#include <algorithm>
#include <random>

#include "card_factory.h"
#include "hex.h"
#include "tavrix_protocol.h"
#include "triplet_cipher.h"

namespace tavrix::sim {

namespace {

constexpr uint32_t GROUPS_PER_BLOCK = GUEST_PLAIN_BYTES / 3;
constexpr uint8_t FRESH_COUNTER = 0x07;
constexpr uint8_t BLOCK1_MARK = 0x00;  // directory entry 0 and block 1 byte 0

// Recognisable plain bytes when the caller gives none: block 1 counts 01 to
// 1E, the record 41 to 5D, and the record's sequence byte starts at 00.
Bytes block1_pattern() {
    Bytes plain(GUEST_PLAIN_BYTES);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(0x01 + i);
    return plain;
}

Bytes record_pattern() {
    Bytes plain(GUEST_PLAIN_BYTES);
    for (size_t i = 0; i + 1 < plain.size(); ++i) plain[i] = static_cast<uint8_t>(0x41 + i);
    plain.back() = 0x00;
    return plain;
}

// The engine's output is fixed by the standard, so a seed gives the same
// bytes with every toolchain (unlike the distributions).
Bytes seeded_key_source(uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes bytes(GUEST_KEY_SOURCE_BYTES);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(engine() >> 24);
    return bytes;
}

// Mark, enciphered plain bytes, check byte of the plain bytes, at address.
void write_block(Bytes& memory, uint32_t address, uint8_t mark, const Bytes& plain,
                 const Triplet& key) {
    uint8_t block[GUEST_BLOCK_BYTES] = {};
    block[0] = mark;
    std::copy(plain.begin(), plain.end(), block + 1);
    block[GUEST_BLOCK_BYTES - 1] = guest_check_byte(block);
    scramble_triplets(GROUPS_PER_BLOCK, key.data(), block + 1);
    std::copy(block, block + GUEST_BLOCK_BYTES, memory.begin() + address);
}

}  // namespace

std::string check_guest_plan(const GuestCardPlan& plan) {
    if (plan.entry < 1 || plan.entry > GUEST_LAST_ENTRY) return "the record entry must be 1 to 6";
    if (plan.second_entry &&
        (*plan.second_entry <= plan.entry || *plan.second_entry > GUEST_LAST_ENTRY))
        return "the second record entry must come after the first and be at most 6";
    if (plan.key_source && plan.key_source->size() != GUEST_KEY_SOURCE_BYTES)
        return "the key source takes 12 bytes";
    if (plan.block1_plain && plan.block1_plain->size() != GUEST_PLAIN_BYTES)
        return "block 1 takes 30 plain bytes";
    if (plan.record_plain && plan.record_plain->size() != GUEST_PLAIN_BYTES)
        return "the record takes 30 plain bytes";
    return "";
}

GuestCard make_guest_card(const GuestCardPlan& plan) {
    GuestCard guest;
    guest.card = make_card(GUEST_CARD->name);
    Bytes& memory = guest.card->memory();

    // Block 0: the fresh card's header and erased bytes, then the directory
    // and the key-source bytes. Unused entries stay erased (0xFF).
    memory[GUEST_DIRECTORY_AT] = BLOCK1_MARK;
    memory[GUEST_DIRECTORY_AT + plan.entry] = GUEST_RECORD_MARK;
    if (plan.second_entry) memory[GUEST_DIRECTORY_AT + *plan.second_entry] = GUEST_RECORD_MARK;
    const Bytes source = plan.key_source ? *plan.key_source : seeded_key_source(plan.seed);
    size_t next = 0;
    for (const auto& row : CARD_KEY_POSITIONS)
        for (uint8_t position : row) memory[position] = source[next++];
    guest.key = guest_card_key(memory.data());

    write_block(memory, GUEST_BLOCK_BYTES, BLOCK1_MARK,
                plan.block1_plain ? *plan.block1_plain : block1_pattern(), guest.key);
    guest.record_address = GUEST_BLOCK_BYTES * (plan.entry + 1);
    write_block(memory, guest.record_address, GUEST_RECORD_MARK,
                plan.record_plain ? *plan.record_plain : record_pattern(), guest.key);
    // A second marked entry names a block that stays erased: only the first counts.

    guest.security_code = plan.code;
    scramble_triplets(1, guest.key.data(), guest.security_code.data());
    guest.card->set_security({FRESH_COUNTER, guest.security_code[0], guest.security_code[1],
                              guest.security_code[2]});
    return guest;
}

Triplet guest_card_key(const uint8_t* block0) {
    Triplet key{};
    derive_card_key(block0, key.data());
    return key;
}

uint8_t guest_check_byte(const uint8_t* block) {
    unsigned sum = 0;
    for (uint32_t i = 0; i + 1 < GUEST_BLOCK_BYTES; ++i) sum += block[i];
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

std::optional<Triplet> parse_card_code(const std::string& text) {
    auto bytes = parse_hex(text);
    if (!bytes || bytes->size() != 3) return std::nullopt;
    return Triplet{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

std::string describe_guest_card(const GuestCard& guest) {
    return "record=" + std::to_string(guest.record_address) +
           " key=" + hex_packed(Bytes(guest.key.begin(), guest.key.end())) +
           " security=" + hex_packed(Bytes(guest.security_code.begin(), guest.security_code.end()));
}

}  // namespace tavrix::sim
