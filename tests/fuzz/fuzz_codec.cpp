// The hex codec and the triplet cipher against their own inverses.
//  - bytes to text and back restores the bytes; the text is exactly 2n
//    upper-case digits and nothing after it is written;
//  - arbitrary text to bytes reports the first bad pair, converts exactly
//    the pairs before it and leaves the rest of the buffer as it was;
//  - deciphering what was enciphered (and the converse) restores the data
//    under any key, and the cipher touches only 3n bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "encoding/hex_text.h"
#include "encoding/triplet_cipher.h"
#include "fuzz_port.h"
#include "guarded.h"
#include "hex_digit.h"

using namespace fuzz;

namespace {

void bytes_round_trip(const Bytes& bytes) {
    const size_t n = bytes.size();
    Guarded buffer(2 * n + 1);  // one spare byte that must stay untouched
    buffer.fill(bytes.data(), n);
    bytes_to_hex(static_cast<uint32_t>(n), buffer.bytes());
    FUZZ_CHECK(buffer[2 * n] == UNTOUCHED);
    for (size_t i = 0; i < 2 * n; ++i) {
        const uint8_t c = buffer[i];
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    }
    FUZZ_CHECK(first_bad_hex_pair(static_cast<uint32_t>(n), buffer.bytes()) == 0);
    FUZZ_CHECK(hex_to_bytes(static_cast<uint32_t>(n), buffer.bytes()) == 0);
    FUZZ_CHECK(buffer.holds(bytes.data(), 0, n));
}

void text_to_bytes(const Bytes& text) {
    const size_t pairs = text.size() / 2;
    Guarded buffer(text.size());
    buffer.fill(text.data(), text.size());
    size_t bad = 0;  // 1-based, 0 for none
    for (size_t i = 0; i < pairs && bad == 0; ++i)
        if (hex_digit_value(text[2 * i]) < 0 || hex_digit_value(text[2 * i + 1]) < 0) bad = i + 1;
    FUZZ_CHECK(first_bad_hex_pair(static_cast<uint32_t>(pairs), text.data()) == static_cast<int32_t>(bad));
    FUZZ_CHECK(hex_to_bytes(static_cast<uint32_t>(pairs), buffer.bytes()) == static_cast<int32_t>(bad));
    const size_t converted = bad == 0 ? pairs : bad - 1;
    for (size_t i = 0; i < converted; ++i)
        FUZZ_CHECK(buffer[i] == hex_digit_value(text[2 * i]) * 16 + hex_digit_value(text[2 * i + 1]));
    const size_t kept_from = bad == 0 ? pairs : converted;
    FUZZ_CHECK(buffer.holds(text.data() + kept_from, kept_from, text.size() - kept_from));
}

void cipher_round_trip(const uint8_t key[3], const Bytes& data) {
    const size_t groups = data.size() / 3;
    Guarded buffer(data.size());
    buffer.fill(data.data(), data.size());
    Guarded key_bytes(3);
    key_bytes.fill(key, 3);

    scramble_triplets(static_cast<uint32_t>(groups), key_bytes.bytes(), buffer.bytes());
    FUZZ_CHECK(buffer.holds(data.data() + 3 * groups, 3 * groups, data.size() - 3 * groups));
    unscramble_triplets(static_cast<uint32_t>(groups), key_bytes.bytes(), buffer.bytes());
    FUZZ_CHECK(buffer.holds(data.data(), 0, data.size()));

    unscramble_triplets(static_cast<uint32_t>(groups), key_bytes.bytes(), buffer.bytes());
    scramble_triplets(static_cast<uint32_t>(groups), key_bytes.bytes(), buffer.bytes());
    FUZZ_CHECK(buffer.holds(data.data(), 0, data.size()));
    FUZZ_CHECK(key_bytes.holds(key, 0, 3));

    // Groups are independent: equal groups encipher alike.
    if (groups >= 2) {
        uint8_t twice[6];
        std::memcpy(twice, data.data(), 3);
        std::memcpy(twice + 3, data.data(), 3);
        scramble_triplets(2, key, twice);
        FUZZ_CHECK(std::memcmp(twice, twice + 3, 3) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    uint8_t key[3];
    for (uint8_t& k : key) k = input.ConsumeIntegral<uint8_t>();
    const Bytes rest = input.ConsumeRemainingBytes<uint8_t>();
    bytes_round_trip(rest);
    text_to_bytes(rest);
    cipher_round_trip(key, rest);
    return 0;
}
