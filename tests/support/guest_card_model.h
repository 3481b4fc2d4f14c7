// A guest card as the tests build it: plain blocks, the card key taken from
// block 0 by the fixed position table, and the blocks as the card stores them.
#ifndef TAVRIX_TESTS_GUEST_CARD_MODEL_H
#define TAVRIX_TESTS_GUEST_CARD_MODEL_H

#include <array>
#include <cstdint>
#include <string>

#include "fake_port.h"

namespace guest {

using Block = std::array<uint8_t, 32>;
using Key = std::array<uint8_t, 3>;

constexpr int DIRECTORY = 14;  // entry k at byte 14 + k
constexpr uint8_t RECORD_MARK = 0x14;

// Key byte j: the inverted 8-bit sum of block 0 at CARD_KEY_POSITIONS[j].
Key card_key(const Block& block0);
// The inverted 8-bit sum of bytes 0 to 30.
uint8_t check_byte(const Block& block);

// Bytes 1 to 30 as ten groups under the key; bytes 0 and 31 stay in clear.
Block enciphered(Block plain, const Key& key);
Block deciphered(Block stored, const Key& key);

std::string hex(const uint8_t* bytes, size_t count);
inline std::string hex(const Block& block) { return hex(block.data(), block.size()); }
fake::Bytes bytes(const Block& block);
Block block_of(const fake::Bytes& bytes);

// A well-formed card: header, a directory whose entry record_entry (1 to 6)
// marks the record, and plain block 1 and record with matching check bytes.
struct Card {
    Block block0{};
    Block block1{};  // plain
    Block record{};  // plain
    int record_entry = 3;

    explicit Card(int record_entry = 3);
    int32_t record_address() const { return 32 * (record_entry + 1); }
    Key key() const { return card_key(block0); }
    Block stored_block1() const { return enciphered(block1, key()); }
    Block stored_record() const { return enciphered(record, key()); }
    // The 192 characters of the host text: block 0, block 1, record.
    std::string host_text() const { return hex(block0) + hex(block1) + hex(record); }
    // Sets the directory entries (7 bytes at 14 to 20).
    void set_directory(const std::array<uint8_t, 7>& entries);
};

}  // namespace guest

#endif
