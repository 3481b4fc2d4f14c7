// The guest-card calls against a reader holding an arbitrary card. Input: a
// mode byte, shaping flags, 256 bytes of card memory, and for the writer
// the host text and code.
//  - mode 0: mscarddata; its result follows from the card's shape alone,
//    and a card that reads back is written with its own text and read
//    again: the text comes back with only the sequence and check bytes new.
//  - mode 1: msguestcard with arbitrary text; bad text or a bad directory
//    sends nothing, and block 0 of the card is never written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstring>
#include <string>

#include "card_reader.h"
#include "encoding/guest_record.h"
#include "encoding/triplet_cipher.h"
#include "fuzz_port.h"
#include "guarded.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace fuzz;

namespace {

constexpr uint8_t RECORD_MARK = 0x14;

bool has_header(const CardMemory& card) { return std::memcmp(card.bytes.data(), tavrix::ATR_4442, 4) == 0; }

// The record block's address by the directory, or 0 for none.
uint32_t record_address(const uint8_t* block0) {
    if (block0[14] != 0) return 0;
    for (uint32_t k = 1; k <= 6; ++k)
        if (block0[14 + k] == RECORD_MARK) return 32 * (k + 1);
    return 0;
}

uint8_t inverted_sum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint8_t>(~sum);
}

// Shapes the fuzzer's card into a readable guest card as far as flags ask,
// so that deep paths are reached without guessing the key.
void shape(CardMemory& card, uint8_t flags, uint8_t entry) {
    uint8_t* b = card.bytes.data();
    if (flags & 1) std::memcpy(b, tavrix::ATR_4442, 4);
    if (flags & 2) b[14] = 0;
    if (flags & 4) b[14 + 1 + entry % 6] = RECORD_MARK;
    const uint32_t at = record_address(b);
    if (flags & 8) b[32] = 0;
    if ((flags & 16) && at != 0) {
        uint8_t* record = b + at;
        record[0] = RECORD_MARK;
        record[31] = inverted_sum(record, 31);
        uint8_t key[3];
        derive_card_key(b, key);
        scramble_triplets(10, key, record + 1);
    }
}

void read_then_rewrite(const std::shared_ptr<CardMemory>& card) {
    const CardMemory before = *card;
    const uint8_t* b = before.bytes.data();
    const uint32_t at = record_address(b);

    Guarded first(192);
    const int32_t rc = mscarddata(first.text());
    if (!has_header(before)) {
        FUZZ_CHECK(rc == RC_CARD_TYPE);
    } else if (at == 0 || b[32] != 0 || b[at] != RECORD_MARK) {
        FUZZ_CHECK(rc == RC_RECORD);
    } else {
        FUZZ_CHECK(rc == RC_OK || rc == RC_VERIFY);
    }
    FUZZ_CHECK(std::memcmp(card->bytes.data(), b, 256) == 0);  // reading writes nothing
    if (rc != RC_OK) {
        FUZZ_CHECK(first.untouched_from(0));
        return;
    }
    FUZZ_CHECK(first.all_upper_hex());

    line().frames.clear();
    FUZZ_CHECK(msguestcard(first.text(), "A1b2C3") == RC_OK);
    for (uint32_t i = 0; i < 256; ++i) {
        const bool written = (i >= 32 && i < 64) || (i >= at && i < at + 32);
        if (!written) FUZZ_CHECK(card->bytes[i] == b[i]);
    }

    Guarded second(192);
    FUZZ_CHECK(mscarddata(second.text()) == RC_OK);
    const std::string a(first.text(), 192), z(second.text(), 192);
    // Block 1 byte 31 and record bytes 30 and 31 are the only news.
    auto same_except = [&](size_t from, size_t to) { return a.compare(from, to - from, z, from, to - from) == 0; };
    FUZZ_CHECK(same_except(0, 126) && same_except(128, 188));
    const uint8_t old_sequence = static_cast<uint8_t>(std::stoul(a.substr(188, 2), nullptr, 16));
    const uint8_t new_sequence = static_cast<uint8_t>(std::stoul(z.substr(188, 2), nullptr, 16));
    FUZZ_CHECK(new_sequence == static_cast<uint8_t>(old_sequence + 1));
}

void write_arbitrary(FuzzedDataProvider& input, const std::shared_ptr<CardMemory>& card) {
    const CardMemory before = *card;
    std::string text = input.ConsumeBytesAsString(192);
    text.resize(192, '0');
    std::string code = input.ConsumeBytesAsString(6);
    code.resize(6, '0');
    Guarded host_text(192), code_text(6);
    std::memcpy(host_text.text(), text.data(), 192);
    std::memcpy(code_text.text(), code.data(), 6);

    const int32_t rc = msguestcard(host_text.text(), code_text.text());
    auto hex_digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    bool good = true;
    for (char c : text + code) good = good && hex_digit(c);
    FUZZ_CHECK(std::memcmp(host_text.text(), text.data(), 192) == 0);  // read only
    if (!good) {
        FUZZ_CHECK(rc == RC_VERIFY && line().frames.empty());
        return;
    }
    uint8_t plain[96];
    for (size_t i = 0; i < 96; ++i) plain[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    const uint32_t at = record_address(plain);
    if (at == 0 || plain[32] != 0 || plain[64] != RECORD_MARK) {
        FUZZ_CHECK(rc == RC_RECORD && line().frames.empty());
        return;
    }
    FUZZ_CHECK(rc == RC_OK);
    FUZZ_CHECK(std::memcmp(card->bytes.data(), before.bytes.data(), 32) == 0);
    FUZZ_CHECK(card->bytes[at] == RECORD_MARK && card->bytes[32] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool writer = input.ConsumeBool();
    const uint8_t flags = input.ConsumeIntegral<uint8_t>();
    const uint8_t entry = input.ConsumeIntegral<uint8_t>();
    auto card = std::make_shared<CardMemory>();
    const Bytes memory = input.ConsumeBytes<uint8_t>(256);
    for (size_t i = 0; i < memory.size(); ++i) card->bytes[i] = memory[i];
    shape(*card, flags, entry);

    open_line();
    serve_card(card);
    if (writer) {
        write_arbitrary(input, card);
    } else {
        read_then_rewrite(card);
    }
    check_link_recovers();
    return 0;
}
