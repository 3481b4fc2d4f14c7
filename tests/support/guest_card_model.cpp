/*
 * Builds guest cards with matching check bytes and turns blocks from plain to stored form and
 * back. A Card holds plain blocks only; its key is computed from block 0 at each use, so the
 * stored forms follow later changes to that block.
 */
#include "guest_card_model.h"

#include "guest_key_oracle.h"
#include "hex_bytes.h"

#include "encoding/triplet_cipher.h"
#include "tavrix_protocol.h"

namespace guest {

Key card_key(const Block& block0) { return guest_oracle::card_key(block0.data()); }

uint8_t check_byte(const Block& block) {
    unsigned sum = 0;
    for (int i = 0; i < 31; ++i) sum += block[i];
    // A sum of 0x1FE keeps 0xFE and gives 0x01.
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

Block enciphered(Block plain, const Key& key) {
    // Works on a by-value copy, so the caller's block stays plain.
    scramble_triplets(10, key.data(), plain.data() + 1);
    return plain;
}

Block deciphered(Block stored, const Key& key) {
    unscramble_triplets(10, key.data(), stored.data() + 1);
    return stored;
}

std::string hex(const uint8_t* bytes, size_t count) { return test_hex::pairs(bytes, count, ""); }

fake::Bytes bytes(const Block& block) { return fake::Bytes(block.begin(), block.end()); }

Block block_of(const fake::Bytes& bytes) {
    // Shorter input is padded with zeros, longer input cut at 32 bytes.
    Block block{};
    for (size_t i = 0; i < block.size() && i < bytes.size(); ++i) block[i] = bytes[i];
    return block;
}

Card::Card(int entry) : record_entry(entry) {
    // Every byte differs, so that a key byte taken from a wrong position
    // shows as a wrong key.
    for (int i = 0; i < 32; ++i) block0[i] = static_cast<uint8_t>(0x3D + 29 * i);
    for (int i = 0; i < 4; ++i) block0[i] = tavrix::ATR_4442[i];
    std::array<uint8_t, 7> directory = {0x00, 0x07, 0x00, 0x21, 0x00, 0x13, 0xFF};
    // entry indexes the seven directory bytes unchecked. With 3, the mark lands at byte 17 of
    // block 0 and the record's address is 32 * 4 = 128.
    directory[entry] = RECORD_MARK;
    set_directory(directory);

    block1[0] = 0x00;
    for (int i = 1; i <= 30; ++i) block1[i] = static_cast<uint8_t>(0xC1 ^ (i * 37));
    block1[31] = check_byte(block1);
    record[0] = RECORD_MARK;
    for (int i = 1; i <= 30; ++i) record[i] = static_cast<uint8_t>(0x5E + 11 * i);
    record[30] = 0x41;  // sequence byte
    // Comes last because the sum includes the sequence byte at 30.
    record[31] = check_byte(record);
}

void Card::set_directory(const std::array<uint8_t, 7>& entries) {
    for (int k = 0; k < 7; ++k) block0[DIRECTORY + k] = entries[k];
}

}  // namespace guest
