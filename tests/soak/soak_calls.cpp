#include "soak_calls.h"

#include <cstdio>
#include <cstring>

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

namespace {

using namespace tavrix;

constexpr uint32_t FREE_FROM = 96;  // bytes below hold the guest card
constexpr uint32_t RECORD_AT = 64;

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
    uint8_t key[3];
    for (int j = 0; j < 3; ++j) {
        uint32_t sum = 0;
        for (uint8_t position : CARD_KEY_POSITIONS[j]) sum += card.memory[position];
        key[j] = static_cast<uint8_t>(~sum);
    }
    Bytes text = hex(key, 3);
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
    const Bytes bytes = unhex(text);
    std::memcpy(block + 1, bytes.data(), 30);
}

uint8_t check_byte(const uint8_t* block) {
    uint32_t sum = 0;
    for (int i = 0; i < 31; ++i) sum += block[i];
    return static_cast<uint8_t>(~sum);
}

// ---- The exchanges, as the reader takes them.

Exchange select_4442(bool ignored) {
    return {Reply::ack, 0, ignored, 0, [](Card& c) { c.selected = CARD_4442; }};
}
Exchange power(bool on, bool ignored) {
    return {Reply::ack, 0, ignored, 0, [on](Card& c) {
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
    return {Reply::data, count, false, range_refusal(card, address, count, 256), nullptr};
}
Exchange write_header(const Card& card, uint32_t address, uint32_t count) {
    uint8_t refusal = range_refusal(card, address, count, 256);
    if (refusal == 0 && !card.unlocked) refusal = 0x55;
    return {Reply::ack, 0, false, refusal, nullptr};
}
Exchange write_data(const Card& card, uint32_t address, Bytes bytes) {
    return {Reply::ack, 0, false, card_command_refusal(card), [address, bytes](Card& c) {
                for (size_t i = 0; i < bytes.size(); ++i) c.memory[address + i] = bytes[i];
            }};
}
Exchange code_header(const Card& card) {
    uint8_t refusal = card_command_refusal(card);
    if (refusal == 0 && card.security[0] == 0) refusal = 0x58;
    return {Reply::ack, 0, false, refusal, nullptr};
}
Exchange code_data(const Card& card, const Bytes& code) {
    const bool match = std::memcmp(code.data(), &card.security[1], 3) == 0;
    uint8_t refusal = card_command_refusal(card);
    if (refusal == 0 && !match) refusal = 0x57;
    return {Reply::ack, 0, false, refusal, [](Card& c) {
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
        const uint32_t n = count - done < 32 ? count - done : 32;
        const int32_t rc = s.exchange(read(s.card(), address + done, n));
        if (rc != RC_OK) return rc;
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

Exchange security_read(const Card& card) { return {Reply::data, 4, false, card_command_refusal(card), nullptr}; }
Bytes security_bytes(const Card& card) {
    Bytes bytes(card.security.begin(), card.security.end());
    if (!card.unlocked) bytes[1] = bytes[2] = bytes[3] = 0;
    return bytes;
}

Bytes random_bytes(std::mt19937& random, size_t count) {
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

uint32_t pick(std::mt19937& random, uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

// ---- The calls.

Call memory_read(std::mt19937& random, bool text) {
    const uint32_t count = pick(random, 0, 80), address = pick(random, 0, 256 - count);
    Call c{text ? "rd_asc" : "rd_str", (text ? 2u : 1u) * count, {}, nullptr, nullptr};
    c.expect = [=](Session& s) {
        Expected e;
        e.result = read_chunks(s, address, count, e.written, text);
        return e;
    };
    c.run = [=](uint8_t* b) {
        return text ? rd_asc(0x100, static_cast<int32_t>(address), static_cast<int32_t>(count), reinterpret_cast<char*>(b))
                    : rd_str(0x100, static_cast<int32_t>(address), static_cast<int32_t>(count), b);
    };
    return c;
}

Call memory_write(std::mt19937& random, bool text) {
    const uint32_t count = pick(random, 1, 70), address = pick(random, FREE_FROM, 256 - count);
    const Bytes bytes = random_bytes(random, count);
    Call c{text ? "wr_asc" : "wr_str", 0, text ? hex(bytes) : bytes, nullptr, nullptr};
    c.buffer_size = c.given.size();
    c.expect = [=](Session& s) { return Expected{write_chunks(s, address, bytes), {}}; };
    c.run = [=](uint8_t* b) {
        return text ? wr_asc(0, static_cast<int32_t>(address), static_cast<int32_t>(count), reinterpret_cast<char*>(b))
                    : wr_str(0, static_cast<int32_t>(address), static_cast<int32_t>(count), b);
    };
    return c;
}

Call device_read(std::mt19937& random) {
    const uint32_t count = pick(random, 0, 100), address = pick(random, 0, 256 - count);
    Call c{"srd_4442", count, {}, nullptr, nullptr};
    c.expect = [=](Session& s) {
        s.exchange(power(true, true));
        s.exchange(select_4442(true));
        Expected e;
        e.result = read_chunks(s, address, count, e.written, false);
        return e;
    };
    c.run = [=](uint8_t* b) { return srd_4442(TAVRIX_DEVICE_HANDLE, static_cast<int32_t>(address), static_cast<int32_t>(count), b); };
    return c;
}

Call device_write(std::mt19937& random) {
    const uint32_t count = pick(random, 0, 100), address = pick(random, FREE_FROM, 256 - count);
    const Bytes bytes = random_bytes(random, count);
    Call c{"swr_4442", count, bytes, nullptr, nullptr};
    c.expect = [=](Session& s) { return Expected{write_chunks(s, address, bytes), {}}; };
    c.run = [=](uint8_t* b) { return swr_4442(TAVRIX_DEVICE_HANDLE, static_cast<int32_t>(address), static_cast<int32_t>(count), b); };
    return c;
}

Call present_code_call(const GuestCard& guest) {
    const Bytes code = guest.stored_code;
    Call c{"chk_sc", 6, hex(code), nullptr, nullptr};
    c.expect = [=](Session& s) { return Expected{present(s, code), {}}; };
    c.run = [](uint8_t* b) { return chk_sc(0, 3, reinterpret_cast<char*>(b)); };
    return c;
}

Call security_call(int which) {
    static const char* const names[] = {"rd_sm", "rd_sm_str", "rsc_4442"};
    Call c{names[which], which == 0 ? 8u : which == 1 ? 4u : 3u, {}, nullptr, nullptr};
    c.expect = [which](Session& s) {
        Expected e;
        e.result = s.exchange(security_read(s.card()));
        const Bytes memory = security_bytes(s.card());
        if (which == 2) {
            // The code follows the counter byte; a failed read hands back the preset.
            e.written = e.result == RC_OK ? Bytes(memory.begin() + 1, memory.end())
                                          : unhex(Bytes(RSC_4442_PRESET_TEXT + 2, RSC_4442_PRESET_TEXT + 8));
        } else if (e.result == RC_OK) {
            e.written = which == 0 ? hex(memory) : memory;
        }
        return e;
    };
    c.run = [which](uint8_t* b) {
        if (which == 0) return rd_sm(reinterpret_cast<char*>(b));
        if (which == 1) return rd_sm_str(b);
        return rsc_4442(TAVRIX_DEVICE_HANDLE, 0, b);
    };
    return c;
}

Call protection_call(std::mt19937& random, bool packed) {
    const uint32_t count = packed ? 32 : pick(random, 0, 32), address = packed ? 0 : pick(random, 0, 32 - count);
    Call c{packed ? "rd_pm" : "rd_pmbit", packed ? 8u : count, {}, nullptr, nullptr};
    c.expect = [=](Session& s) {
        Expected e;
        e.result = s.exchange({Reply::data, count, false, range_refusal(s.card(), address, count, 32), nullptr});
        if (e.result != RC_OK) return e;
        uint8_t packed_bits[4] = {0, 0, 0, 0};
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t bit = s.card().protection[address + i];
            if (packed) packed_bits[i / 8] = static_cast<uint8_t>(packed_bits[i / 8] | (bit << (i % 8)));
            else e.written.push_back(bit ? '1' : '0');
        }
        if (packed) e.written = hex(packed_bits, 4);
        return e;
    };
    c.run = [=](uint8_t* b) {
        return packed ? rd_pm(1, 2, 3, reinterpret_cast<char*>(b))
                      : rd_pmbit(0, static_cast<int32_t>(address), static_cast<int32_t>(count), reinterpret_cast<char*>(b));
    };
    return c;
}

Call control_call(std::mt19937& random) {
    const uint32_t which = pick(random, 0, 5);
    const uint8_t value = static_cast<uint8_t>(random());
    Call c{"", 4, {}, nullptr, nullptr};
    switch (which) {
    case 0:
        c.name = "chkcom";
        c.expect = [](Session& s) { return Expected{s.exchange({Reply::echo, 1, false, 0, nullptr}), {}}; };
        c.run = [value](uint8_t*) { return chkcom(value); };
        break;
    case 1:
        c.name = "hand_shake";
        c.expect = [](Session& s) { return Expected{s.exchange({Reply::echo, 4, false, 0, nullptr}), {}}; };
        c.run = [](uint8_t*) { return hand_shake(); };
        break;
    case 2:
        c.name = "inquire";
        c.expect = [](Session& s) {
            const int32_t rc = s.exchange({Reply::echo, 1, false, 0, nullptr});
            return Expected{rc == RC_OK ? RC_INQUIRE_OK : rc, {}};
        };
        c.run = [](uint8_t*) { return inquire(0); };
        break;
    case 3:
        c.name = "beep";
        c.expect = [](Session& s) { return Expected{s.exchange({Reply::ack, 0, false, 0, nullptr}), {}}; };
        c.run = [value](uint8_t*) { return dv_beep(TAVRIX_DEVICE_HANDLE, value); };
        break;
    case 4:
        c.name = "get_status";
        c.expect = [](Session& s) {
            const int32_t rc = s.exchange(power(true, false));
            const int32_t powered = rc == RC_OK ? 1 : 0;
            Bytes out(4);
            std::memcpy(out.data(), &powered, 4);
            return Expected{rc, out};
        };
        c.run = [](uint8_t* b) { return get_status(TAVRIX_DEVICE_HANDLE, reinterpret_cast<int32_t*>(b)); };
        break;
    default:
        c.name = "chk_4442";
        c.expect = [](Session& s) {
            s.exchange(select_4442(true));
            return Expected{21, {}};
        };
        c.run = [](uint8_t*) { return chk_4442(TAVRIX_DEVICE_HANDLE); };
        break;
    }
    return c;
}

Call power_on_call() {
    Call c{"power_on", 0, {}, nullptr, nullptr};
    c.expect = [](Session& s) { return Expected{s.exchange(power(true, false)), {}}; };
    c.run = [](uint8_t*) { return power_on(); };
    return c;
}

Call guest_read() {
    Call c{"mscarddata", 192, {}, nullptr, nullptr};
    c.expect = [](Session& s) {
        s.exchange(select_4442(true));
        s.exchange(power(true, true));
        for (uint32_t address : {0u, 32u, RECORD_AT}) {
            const int32_t rc = s.exchange(read(s.card(), address, 32));
            if (rc != RC_OK || address == RECORD_AT) s.exchange(power(false, true));
            if (rc != RC_OK) return Expected{rc, {}};
        }
        return Expected{RC_OK, guest_text(s.card())};
    };
    c.run = [](uint8_t* b) { return mscarddata(reinterpret_cast<char*>(b)); };
    return c;
}

Call guest_write(std::mt19937& random, const Card& card, const GuestCard& guest) {
    // The host changes some plain bytes of block 1 and of the record.
    Bytes plain = unhex(guest_text(card));
    for (uint32_t i = 0, n = pick(random, 1, 6); i < n; ++i) plain[32 + pick(random, 1, 30)] = static_cast<uint8_t>(random());
    for (uint32_t i = 0, n = pick(random, 0, 6); i < n; ++i) plain[64 + pick(random, 1, 29)] = static_cast<uint8_t>(random());
    Call c{"msguestcard", 192, hex(plain), nullptr, nullptr};
    const Bytes stored_code = guest.stored_code;
    c.expect = [plain, stored_code](Session& s) {
        Bytes block1(plain.begin() + 32, plain.begin() + 64), record(plain.begin() + 64, plain.end());
        block1[31] = check_byte(block1.data());
        record[30] = static_cast<uint8_t>(record[30] + 1);
        record[31] = check_byte(record.data());
        cipher_block(s.card(), block1.data(), true);
        cipher_block(s.card(), record.data(), true);

        s.exchange(select_4442(true));
        s.exchange(power(true, true));
        int32_t rc = present(s, stored_code);
        if (rc == RC_OK) rc = write_chunks(s, 32, block1);
        if (rc == RC_OK) rc = write_chunks(s, RECORD_AT, record);
        if (rc == RC_OK) {
            rc = s.exchange(read(s.card(), RECORD_AT, 32));
            if (rc == RC_OK && card_span(s.card(), RECORD_AT, 32) != record) rc = RC_VERIFY;
        }
        s.exchange(power(false, true));
        return Expected{rc, {}};
    };
    const std::string code = guest.code_text;
    c.run = [code](uint8_t* b) { return msguestcard(reinterpret_cast<char*>(b), code.c_str()); };
    return c;
}

}  // namespace

Bytes guest_text(const Card& card) {
    uint8_t blocks[96];
    std::memcpy(blocks, card.memory.data(), 64);
    std::memcpy(blocks + 64, card.memory.data() + RECORD_AT, 32);
    cipher_block(card, blocks + 32, false);
    cipher_block(card, blocks + 64, false);
    return hex(blocks, 96);
}

GuestCard make_guest_card(Card& card) {
    std::mt19937 random(4442);
    for (uint8_t& b : card.memory) b = static_cast<uint8_t>(random());
    std::memcpy(card.memory.data(), ATR_4442, 4);
    for (int k = 0; k < 7; ++k) card.memory[14 + k] = 0x00;
    card.memory[15] = 0x14;  // the record in the block at 64
    uint8_t* block1 = card.memory.data() + 32;
    uint8_t* record = card.memory.data() + RECORD_AT;
    block1[0] = 0x00;
    record[0] = 0x14;
    block1[31] = check_byte(block1);
    record[31] = check_byte(record);
    cipher_block(card, block1, true);
    cipher_block(card, record, true);
    card.protection.fill(1);

    GuestCard guest{"A1B2C3", {0xA1, 0xB2, 0xC3}};
    Bytes code_text = hex(guest.stored_code);
    const Bytes key = card_key_text(card);
    encryp_asc(1, reinterpret_cast<const char*>(key.data()), reinterpret_cast<char*>(code_text.data()));
    guest.stored_code = unhex(code_text);
    card.security = {0x07, guest.stored_code[0], guest.stored_code[1], guest.stored_code[2]};
    return guest;
}

Call next_call(std::mt19937& random, const Card& card, const GuestCard& guest) {
    if (!card.powered) return power_on_call();
    const uint32_t roll = pick(random, 0, 99);
    const bool needs_code = roll < 30 && !card.unlocked;
    if (needs_code) return present_code_call(guest);
    if (roll < 10) return memory_write(random, roll < 5);
    if (roll < 18) return device_write(random);
    if (roll < 24) return guest_write(random, card, guest);
    if (roll < 30) return present_code_call(guest);
    if (roll < 42) return memory_read(random, roll < 36);
    if (roll < 52) return device_read(random);
    if (roll < 60) return guest_read();
    if (roll < 69) return security_call(static_cast<int>(roll % 3));
    if (roll < 76) return protection_call(random, roll < 72);
    return control_call(random);
}

}  // namespace soak
