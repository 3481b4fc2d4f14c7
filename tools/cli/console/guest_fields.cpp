/*
 * Converts between a guest card's 96 bytes as hex text and the separate fields the page shows and
 * edits. guest_fields splits a card that was read into block 0, block 1 and the record;
 * guest_text_from_fields joins edited fields into a text of the same layout. Both count on three
 * blocks of 32 bytes in that order.
 */
#include "guest_fields.h"

#include "hex.h"
#include "results.h"
#include "tavrix_protocol.h"

namespace tavrix::console {

using tavrix::cli::Bytes;

namespace {

constexpr size_t BLOCK = static_cast<size_t>(GUEST_BLOCK_SIZE);
constexpr size_t BLOCK1_DATA = 30;  // bytes 1 to 30
constexpr size_t RECORD_DATA = 29;  // bytes 1 to 29; byte 30 is the sequence

// The range must lie within bytes; guest_fields checks the card's size before it calls this.
std::string hex_of(const Bytes& bytes, size_t from, size_t count) {
    return tavrix::cli::to_hex(Bytes(bytes.begin() + static_cast<long>(from),
                                     bytes.begin() + static_cast<long>(from + count)));
}

// Lengths are counted after normalized_hex, two digits to a byte, so the sequence byte needs
// exactly 2. An exact length matters because the fields are joined without separators, and a short
// one would shift all that follow.
std::string hex_field(const std::string& text, size_t bytes, const std::string& what) {
    const std::string hex = tavrix::cli::normalized_hex(text, what);
    if (hex.size() != 2 * bytes)
        tavrix::cli::bad_input(what + " is " + std::to_string(bytes) + " bytes (" + std::to_string(2 * bytes) +
                               " hex digits); it has " + std::to_string(hex.size()));
    return hex;
}

}  // namespace

nlohmann::json guest_fields(const std::string& text) {
    const Bytes bytes = tavrix::cli::parse_hex(text, "the guest card");
    if (bytes.size() != 3 * BLOCK) tavrix::cli::bad_input("a guest card is 96 bytes");
    nlohmann::json directory = nlohmann::json::array();
    nlohmann::json record_entry = nullptr, record_address = nullptr;
    for (int k = 0; k < GUEST_DIRECTORY_ENTRIES; ++k) {
        const uint8_t entry = bytes[static_cast<size_t>(GUEST_DIRECTORY_START + k)];
        directory.push_back(hex_of(bytes, static_cast<size_t>(GUEST_DIRECTORY_START + k), 1));
        // Entry 0 is listed but not considered for the record, and the first later entry with the
        // mark wins. Entry k stands for block k + 1, so k = 1 gives address 64. Without a match
        // both values stay null.
        if (k > 0 && record_entry.is_null() && entry == GUEST_RECORD_MARK) {
            record_entry = k;
            record_address = GUEST_BLOCK_SIZE * (k + 1);
        }
    }
    bool header = true;
    for (size_t i = 0; i < 4; ++i) header = header && bytes[i] == ATR_4442[i];
    // Block 1 starts at byte 32 and the record at byte 64. The record's data is thus bytes 65 to
    // 93, its sequence byte 94 and its check byte 95.
    const size_t b1 = BLOCK, rec = 2 * BLOCK;
    return {
        {"block0", {{"hex", hex_of(bytes, 0, BLOCK)},
                    {"header_ok", header},
                    {"directory", directory},
                    {"record_entry", record_entry},
                    {"record_address", record_address}}},
        {"block1", {{"first", hex_of(bytes, b1, 1)},
                    {"data", hex_of(bytes, b1 + 1, BLOCK1_DATA)},
                    {"check", hex_of(bytes, b1 + 31, 1)}}},
        {"record", {{"mark", hex_of(bytes, rec, 1)},
                    {"data", hex_of(bytes, rec + 1, RECORD_DATA)},
                    {"sequence", hex_of(bytes, rec + 30, 1)},
                    {"check", hex_of(bytes, rec + 31, 1)}}},
    };
}

std::string guest_text_from_fields(const std::string& block0, const std::string& block1_data,
                                   const std::string& record_data, const std::string& sequence) {
    // The mark is supplied here, not by the page, and so is block 1's first byte, the first 00
    // below. The sizes add up to the whole card: 32 + 1 + 30 + 1 + 1 + 29 + 1 + 1 = 96 bytes.
    const std::string mark = tavrix::cli::to_hex(Bytes{GUEST_RECORD_MARK});
    // The check bytes go as 00: the library computes both before it writes.
    return hex_field(block0, BLOCK, "block 0") + "00" + hex_field(block1_data, BLOCK1_DATA, "block 1's data") +
           "00" + mark + hex_field(record_data, RECORD_DATA, "the record's data") +
           hex_field(sequence, 1, "the sequence byte") + "00";
}

}  // namespace tavrix::console
