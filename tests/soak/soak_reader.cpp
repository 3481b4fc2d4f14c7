#include "soak_reader.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guest_key_oracle.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

using namespace tavrix;

Bytes hex(const uint8_t* bytes, size_t count) {
    Bytes text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text.push_back(static_cast<uint8_t>(pair[0]));
        text.push_back(static_cast<uint8_t>(pair[1]));
    }
    return text;
}
Bytes hex(const Bytes& bytes) { return hex(bytes.data(), bytes.size()); }

// Takes two characters at a time, so an odd last one is dropped: 0A1 gives the single byte 0A.
Bytes unhex(const Bytes& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        char pair[3] = {static_cast<char>(text[i]), static_cast<char>(text[i + 1]), 0};
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

// ---- The guest card's key and cipher, through the library's own text calls.

Bytes card_key_text(const Card& card) {
    const std::array<uint8_t, 3> key = guest_oracle::card_key(card.memory.data());
    Bytes text = hex(key.data(), 3);
    // The zero ends the text, because cipher_block hands it to the library as a C string.
    text.push_back(0);
    return text;
}

// Enciphers (or deciphers) bytes 1 to 30 of a block in place.
void cipher_block(const Card& card, uint8_t* block, bool encipher) {
    Bytes text = hex(block + 1, 30);
    const Bytes key = card_key_text(card);
    const char* key_text = reinterpret_cast<const char*>(key.data());
    char* data = reinterpret_cast<char*>(text.data());
    (encipher ? encryp_asc : unencryp_asc)(10, key_text, data);
    // The 30 bytes went in as 60 characters and text keeps that size, so unhex gives back the 30
    // bytes the copy needs.
    const Bytes bytes = unhex(text);
    std::memcpy(block + 1, bytes.data(), 30);
}

uint8_t check_byte(const uint8_t* block) {
    uint32_t sum = 0;
    // Byte 31 is left out. A sum of 0x123 keeps 0x23 and inverts to 0xDC.
    for (int i = 0; i < 31; ++i) sum += block[i];
    return static_cast<uint8_t>(~sum);
}

// ---- The exchanges, as the reader takes them.

Exchange select_4442(bool ignored) {
    return {CMD_SELECT, Reply::ack, 0, ignored, 0, [](Card& c) { c.selected = CARD_4442; }};
}
Exchange power(bool on, bool ignored) {
    return {CMD_POWER, Reply::ack, 0, ignored, 0, [on](Card& c) {
                c.powered = on;
                if (!on) c.unlocked = false;
            }};
}
uint8_t range_refusal(const Card& card, uint32_t address, uint32_t count, uint32_t size) {
    const uint8_t refusal = card_command_refusal(card);
    if (refusal != 0) return refusal;
    return address + count > size ? 0x54 : 0;
}
Exchange read(const Card& card, uint32_t address, uint32_t count) {
    return {CMD_READ, Reply::data, count, false, range_refusal(card, address, count, 256), nullptr, -1,
            static_cast<int>(address)};
}
Exchange write_header(const Card& card, uint32_t address, uint32_t count) {
    uint8_t refusal = range_refusal(card, address, count, 256);
    if (refusal == 0 && !card.unlocked) refusal = 0x55;
    return {CMD_WRITE, Reply::ack, 0, false, refusal, nullptr};
}
Exchange write_data(const Card& card, uint32_t address, Bytes bytes) {
    return {CMD_DATA, Reply::ack, 0, false, card_command_refusal(card), [address, bytes](Card& c) {
                for (size_t i = 0; i < bytes.size(); ++i) c.memory[address + i] = bytes[i];
            }};
}
Exchange code_header(const Card& card) {
    uint8_t refusal = card_command_refusal(card);
    if (refusal == 0 && card.security[0] == 0) refusal = 0x58;
    return {CMD_CHECK_CODE, Reply::ack, 0, false, refusal, nullptr};
}
Exchange code_data(const Card& card, const Bytes& code) {
    const bool match = std::memcmp(code.data(), &card.security[1], 3) == 0;
    uint8_t refusal = card_command_refusal(card);
    if (refusal == 0 && !match) refusal = 0x57;
    return {CMD_DATA, Reply::ack, 0, false, refusal, [](Card& c) {
                c.unlocked = true;
                c.security[0] = 0x07;
            }};
}

// A read of a span: the bytes the card gives for it.
Bytes card_span(const Card& card, uint32_t address, uint32_t count) {
    return Bytes(card.memory.begin() + address, card.memory.begin() + address + count);
}

// Chunked reads (32 bytes each) into the written bytes; the first failure ends.
int32_t read_chunks(Session& s, uint32_t address, uint32_t count, Bytes& written, bool text) {
    for (uint32_t done = 0; done < count; done += 32) {
        // The last chunk takes the rest: 70 bytes go as 32, 32 and 6. A count of 0 makes no
        // exchange and returns RC_OK.
        const uint32_t n = count - done < 32 ? count - done : 32;
        const int32_t rc = s.exchange(read(s.card(), address + done, n));
        if (rc != RC_OK) return rc;
        // The span is taken after a good reply, so on a later failure written still holds the
        // chunks before it.
        Bytes bytes = card_span(s.card(), address + done, n);
        if (text) bytes = hex(bytes);
        written.insert(written.end(), bytes.begin(), bytes.end());
    }
    return RC_OK;
}

int32_t write_chunks(Session& s, uint32_t address, const Bytes& bytes) {
    for (uint32_t done = 0; done < bytes.size(); done += 32) {
        const uint32_t n = static_cast<uint32_t>(bytes.size()) - done < 32 ? static_cast<uint32_t>(bytes.size()) - done : 32;
        int32_t rc = s.exchange(write_header(s.card(), address + done, n));
        if (rc != RC_OK) return rc;
        rc = s.exchange(write_data(s.card(), address + done, Bytes(bytes.begin() + done, bytes.begin() + done + n)));
        if (rc != RC_OK) return rc;
    }
    return RC_OK;
}

int32_t present(Session& s, const Bytes& code) {
    const int32_t rc = s.exchange(code_header(s.card()));
    if (rc != RC_OK) return rc;
    return s.exchange(code_data(s.card(), code));
}

Exchange security_read(const Card& card) { return {CMD_READ_SECURITY, Reply::data, 4, false, card_command_refusal(card), nullptr}; }
Bytes security_bytes(const Card& card) {
    Bytes bytes(card.security.begin(), card.security.end());
    // Blanks the code in the copy alone; byte 0 is shown on a locked card too.
    if (!card.unlocked) bytes[1] = bytes[2] = bytes[3] = 0;
    return bytes;
}

}  // namespace soak
