#include "soak_calls.h"

#include <cstring>

#include "soak_reader.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

namespace {

using namespace tavrix;

constexpr uint32_t RECORD_AT = 64;
constexpr int INQUIRE_ECHO = 0x1E;  // the value inquire's echo carries

Bytes random_bytes(std::mt19937& random, size_t count) {
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Both bounds can come up, and low must not be above high.
uint32_t pick(std::mt19937& random, uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

// ---- The calls.

Call memory_read(std::mt19937& random, bool text, uint32_t least = 0) {
    const uint32_t count = pick(random, least, 80), address = pick(random, 0, 256 - count);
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
    // Starting at FREE_FROM keeps the random bytes off the guest blocks at 32 and 64; with 70
    // bytes the address lies between 96 and 186.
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
        // The results of these two exchanges are dropped, as the read alone decides the call's
        // result. They still have to be played: either can take the fault, change the card or
        // leave the line unsure for the read.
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
    // No power or select exchange comes first here, unlike in device_read, so the write meets the
    // card in whatever session state it has.
    c.expect = [=](Session& s) { return Expected{write_chunks(s, address, bytes), {}}; };
    c.run = [=](uint8_t* b) { return swr_4442(TAVRIX_DEVICE_HANDLE, static_cast<int32_t>(address), static_cast<int32_t>(count), b); };
    return c;
}

// Hands over the enciphered code as 6 hex characters; guest_write gives the library code_text
// instead.
Call present_code_call(const GuestCard& guest) {
    const Bytes code = guest.stored_code;
    Call c{"chk_sc", 6, hex(code), nullptr, nullptr};
    c.expect = [=](Session& s) { return Expected{present(s, code), {}}; };
    c.run = [](uint8_t* b) { return chk_sc(0, 3, reinterpret_cast<char*>(b)); };
    return c;
}

Call security_call(int which) {
    static const char* const names[] = {"rd_sm", "rd_sm_str", "rsc_4442"};
    // The four security bytes come as 8 hex characters or as 4 raw bytes; rsc_4442 gives only the
    // 3 code bytes.
    Call c{names[which], which == 0 ? 8u : which == 1 ? 4u : 3u, {}, nullptr, nullptr};
    c.expect = [which](Session& s) {
        Expected e;
        e.result = s.exchange(security_read(s.card()));
        const Bytes memory = security_bytes(s.card());
        // Only rsc_4442 writes to the buffer after a failed read. For the other two, written stays
        // empty, which means that the buffer must be left untouched.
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
        e.result = s.exchange({CMD_READ_PROTECT, Reply::data, count, false, range_refusal(s.card(), address, count, 32), nullptr});
        if (e.result != RC_OK) return e;
        uint8_t packed_bits[4] = {0, 0, 0, 0};
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t bit = s.card().protection[address + i];
            // The lowest address goes into the lowest bit: address 10 lands in byte 1 (10 / 8),
            // bit 2 (10 % 8).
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
    // Drawn whichever case follows, so the choice of case does not shift the random numbers of
    // later calls.
    const uint8_t value = static_cast<uint8_t>(random());
    Call c{"", 4, {}, nullptr, nullptr};
    switch (which) {
    case 0:
        c.name = "chkcom";
        // The value sent also becomes the line's last_echo, from which the next resync counts on.
        c.expect = [value](Session& s) { return Expected{s.exchange({CMD_ECHO, Reply::echo, 1, false, 0, nullptr, value}), {}}; };
        c.run = [value](uint8_t*) { return chkcom(value); };
        break;
    case 1:
        c.name = "hand_shake";
        c.expect = [](Session& s) { return Expected{s.exchange({CMD_HANDSHAKE, Reply::echo, 4, false, 0, nullptr}), {}}; };
        c.run = [](uint8_t*) { return hand_shake(); };
        break;
    case 2:
        c.name = "inquire";
        c.expect = [](Session& s) {
            const int32_t rc = s.exchange({CMD_ECHO, Reply::echo, 1, false, 0, nullptr, INQUIRE_ECHO});
            // Success has its own code here; failures pass through unchanged.
            return Expected{rc == RC_OK ? RC_INQUIRE_OK : rc, {}};
        };
        c.run = [](uint8_t*) { return inquire(0); };
        break;
    case 3:
        c.name = "beep";
        c.expect = [](Session& s) { return Expected{s.exchange({CMD_BEEP, Reply::ack, 0, false, 0, nullptr}), {}}; };
        c.run = [value](uint8_t*) { return dv_beep(TAVRIX_DEVICE_HANDLE, value); };
        break;
    case 4:
        c.name = "get_status";
        c.expect = [](Session& s) {
            const int32_t rc = s.exchange(power(true, false));
            // Without the request sent, the flag is not written either.
            if (!s.last_sent()) return Expected{rc, {}};
            // A request that was sent but failed still overwrites the caller's integer, with 0.
            const int32_t powered = rc == RC_OK ? 1 : 0;
            Bytes out(4);
            // Copying the integer keeps the host's byte order, the same as a library write through
            // the int32_t pointer.
            std::memcpy(out.data(), &powered, 4);
            return Expected{rc, out};
        };
        c.run = [](uint8_t* b) { return get_status(TAVRIX_DEVICE_HANDLE, reinterpret_cast<int32_t*>(b)); };
        break;
    default:
        c.name = "chk_4442";
        c.expect = [](Session& s) {
            // The select's answer does not count; a select not sent does.
            s.exchange(select_4442(true));
            return Expected{s.last_sent() ? 21 : RC_LINK, {}};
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
        // Select goes before power here, the reverse of device_read. The session records requests
        // in order, so the two cannot be swapped.
        s.exchange(select_4442(true));
        s.exchange(power(true, true));
        for (uint32_t address : {0u, 32u, RECORD_AT}) {
            const int32_t rc = s.exchange(read(s.card(), address, 32));
            // Power goes off once, after the first failed read or after the last block. If the
            // read at 32 fails, the block at 64 is not asked for, and the result is that of the
            // read, not of the power exchange.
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
    // Offsets 1 to 30 spare the block's first byte and its check byte at 31. The record's offsets
    // end at 29, because its byte 30 is the one counted up by the write. An offset may be drawn
    // twice, so fewer bytes may change than n says.
    for (uint32_t i = 0, n = pick(random, 1, 6); i < n; ++i) plain[32 + pick(random, 1, 30)] = static_cast<uint8_t>(random());
    for (uint32_t i = 0, n = pick(random, 0, 6); i < n; ++i) plain[64 + pick(random, 1, 29)] = static_cast<uint8_t>(random());
    Call c{"msguestcard", 192, hex(plain), nullptr, nullptr};
    const Bytes stored_code = guest.stored_code;
    c.expect = [plain, stored_code](Session& s) {
        // These are the blocks the card must end up with, not the ones in the host's text: both
        // check bytes are made anew and the record's byte 30 goes up by one, from 255 to 0. The
        // check byte is taken after the count and before the enciphering; another order would give
        // different card bytes.
        Bytes block1(plain.begin() + 32, plain.begin() + 64), record(plain.begin() + 64, plain.end());
        block1[31] = check_byte(block1.data());
        record[30] = static_cast<uint8_t>(record[30] + 1);
        record[31] = check_byte(record.data());
        cipher_block(s.card(), block1.data(), true);
        cipher_block(s.card(), record.data(), true);

        s.exchange(select_4442(true));
        s.exchange(power(true, true));
        // Each step runs only if the one before gave RC_OK, so a refused code leaves both blocks
        // unwritten, and a failure in block 1 keeps the record from being tried.
        int32_t rc = present(s, stored_code);
        if (rc == RC_OK) rc = write_chunks(s, 32, block1);
        if (rc == RC_OK) rc = write_chunks(s, RECORD_AT, record);
        if (rc == RC_OK) {
            rc = s.exchange(read(s.card(), RECORD_AT, 32));
            // A read that comes through is not enough: the model's memory must also hold the new
            // record, or the result is RC_VERIFY.
            if (rc == RC_OK && card_span(s.card(), RECORD_AT, 32) != record) rc = RC_VERIFY;
        }
        // Played after success and failure alike. Its result is dropped so that the first failing
        // step's code stands.
        s.exchange(power(false, true));
        return Expected{rc, {}};
    };
    const std::string code = guest.code_text;
    c.run = [code](uint8_t* b) { return msguestcard(reinterpret_cast<char*>(b), code.c_str()); };
    return c;
}

}  // namespace

// Gives 192 hex characters: the first 32 bytes as stored, then block 1 and the record deciphered.
// It works on a copy, so the card keeps its enciphered blocks.
Bytes guest_text(const Card& card) {
    uint8_t blocks[96];
    std::memcpy(blocks, card.memory.data(), 64);
    std::memcpy(blocks + 64, card.memory.data() + RECORD_AT, 32);
    cipher_block(card, blocks + 32, false);
    cipher_block(card, blocks + 64, false);
    return hex(blocks, 96);
}

// Sets memory, protection and security, but leaves powered, unlocked and selected as the caller
// had them.
GuestCard make_guest_card(Card& card) {
    // The fixed seed gives the same card contents each time.
    std::mt19937 random(4442);
    for (uint8_t& b : card.memory) b = static_cast<uint8_t>(random());
    std::memcpy(card.memory.data(), ATR_4442, 4);
    for (int k = 0; k < 7; ++k) card.memory[14 + k] = 0x00;
    card.memory[15] = 0x14;  // the record in the block at 64
    uint8_t* block1 = card.memory.data() + 32;
    uint8_t* record = card.memory.data() + RECORD_AT;
    block1[0] = 0x00;
    record[0] = 0x14;
    // Check bytes are computed over the plain blocks, so they must be in place before the
    // enciphering below.
    block1[31] = check_byte(block1);
    record[31] = check_byte(record);
    cipher_block(card, block1, true);
    cipher_block(card, record, true);
    card.protection.fill(1);

    // stored_code holds the code's plain bytes only until encryp_asc has enciphered their hex text
    // in place; the result is then turned back into 3 bytes.
    GuestCard guest{"A1B2C3", {0xA1, 0xB2, 0xC3}};
    Bytes code_text = hex(guest.stored_code);
    const Bytes key = card_key_text(card);
    encryp_asc(1, reinterpret_cast<const char*>(key.data()), reinterpret_cast<char*>(code_text.data()));
    guest.stored_code = unhex(code_text);
    // The counter byte comes first and the code after it, the layout security_call relies on when
    // it skips one byte.
    card.security = {0x07, guest.stored_code[0], guest.stored_code[1], guest.stored_code[2]};
    return guest;
}

Call follow_up_read(std::mt19937& random) { return memory_read(random, pick(random, 0, 1) == 1, 32); }

Call next_call(std::mt19937& random, const Card& card, const GuestCard& guest) {
    // Without power the mix gives nothing but power_on, and no roll is drawn.
    if (!card.powered) return power_on_call();
    const uint32_t roll = pick(random, 0, 99);
    // Rolls below 30 belong to calls that write or present the code. On a locked card they all
    // present the code: a roll of 3 does so there, but is a text write once the card is unlocked.
    const bool needs_code = roll < 30 && !card.unlocked;
    if (needs_code) return present_code_call(guest);
    // The second comparison splits the range: 0 to 4 write text, 5 to 9 write raw bytes. The reads
    // and protection calls below are split the same way.
    if (roll < 10) return memory_write(random, roll < 5);
    if (roll < 18) return device_write(random);
    if (roll < 24) return guest_write(random, card, guest);
    if (roll < 30) return present_code_call(guest);
    if (roll < 42) return memory_read(random, roll < 36);
    if (roll < 52) return device_read(random);
    if (roll < 60) return guest_read();
    // The nine rolls from 60 to 68 give each of the three security calls three times.
    if (roll < 69) return security_call(static_cast<int>(roll % 3));
    if (roll < 76) return protection_call(random, roll < 72);
    // Rolls 76 to 99 end up here, 24 in 100.
    return control_call(random);
}

}  // namespace soak
