// The plans of the out-of-step tests that the native suite and the Windows
// program under Wine both run, at 9600-baud pacing: a whole stale frame
// ahead of a reply, card data that holds the resync's echo reply, and a
// late reply on one of two readers. Each plan injects its fault through
// the simulator's control channel and lists what went wrong, so that no
// read returning 0 with wrong data and no write returning 0 without its
// bytes on the card can pass. Header only, plain C++17, for both toolchains.
//
// Calls: the library's exports as members (rd_str, rd_asc, wr_str,
// csc_4442, inquire, power_on, sele_card), plus handle() and
// set_handle(void*) for g_hCom. Reader: bool command(const std::string&)
// and std::optional<FrameBytes> memory(uint32_t address, uint32_t length).
#ifndef TAVRIX_TESTS_STALE_FRAME_PLANS_H
#define TAVRIX_TESTS_STALE_FRAME_PLANS_H

#include <optional>
#include <string>
#include <vector>

#include "line_plans.h"

namespace e2e::stale_plan {

using line_plan::FrameBytes;
using line_plan::packed_hex;
using line_plan::pattern;

constexpr uint32_t PIECE = 32;

// What a plan saw: every wrong result, and a line per call for the record.
struct Outcome {
    std::vector<std::string> wrong;
    std::vector<std::string> notes;
    void expect(bool ok, const std::string& what) {
        if (!ok) wrong.push_back(what);
    }
};

inline std::string result_text(const std::string& call, int32_t rc) { return call + " returned " + std::to_string(rc); }

// ---- A whole stale result frame ahead of the first read's data reply.

constexpr uint32_t STALE_READS = 200;
constexpr uint32_t STALE_TEXT_READS = 20;
// An acknowledgement of 0, and a result whose check byte does not add up.
inline const FrameBytes STALE_ACK = {0x80, 0x01, 0x00, 0x7E};
inline const FrameBytes STALE_BAD_RESULT = {0x80, 0x01, 0x21, 0x7E};

// Reads of 32 bytes at 0, 32, 64, ... back to back on a 24C64 that was
// powered and selected; the stale frame costs read 0 (first_result) and
// every later read gets its own bytes.
template <class Calls, class Reader>
Outcome stale_frame_reads(Calls& calls, Reader& reader, const FrameBytes& stale, bool as_text, uint32_t reads,
                          int32_t first_result) {
    Outcome outcome;
    const FrameBytes card = pattern(0, reads * PIECE);
    if (!reader.command("setmem 0 " + packed_hex(card)) || !reader.command("fault junk:" + packed_hex(stale))) {
        outcome.wrong.push_back("the simulator refused the card or the fault");
        return outcome;
    }
    for (uint32_t i = 0; i < reads; ++i) {
        const uint32_t address = i * PIECE;
        const FrameBytes own = pattern(address, PIECE);
        const std::string call = std::string(as_text ? "rd_asc" : "rd_str") + "(0, " + std::to_string(address) + ")";
        // A failed read leaves the whole buffer as it was; a good one fills
        // exactly its span, as bytes or as text.
        std::string buffer(2 * PIECE + 8, '.');
        std::string wanted = buffer;
        const int32_t rc =
            as_text ? calls.rd_asc(0, static_cast<int32_t>(address), PIECE, &buffer[0])
                    : calls.rd_str(0, static_cast<int32_t>(address), PIECE, reinterpret_cast<unsigned char*>(&buffer[0]));
        if (rc == RC_OK) {
            const std::string data = as_text ? packed_hex(own) : std::string(own.begin(), own.end());
            wanted.replace(0, data.size(), data);
        }
        outcome.expect(buffer == wanted, result_text(call, rc) + (rc == RC_OK ? " with other bytes than the card's"
                                                                              : " and changed the buffer"));
        outcome.expect(rc == (i == 0 ? first_result : RC_OK), result_text(call, rc));
        if (i < 3 || rc != RC_OK) outcome.notes.push_back(result_text(call, rc));
    }
    return outcome;
}

// ---- Writes on a 4442 whose byte 5 is protected, the header of the first
// answered by a stale acknowledgement ahead of its own.

constexpr uint32_t FREE_BYTE = 0x40;
constexpr uint32_t PROTECTED_BYTE = 5;

template <class Calls, class Reader>
Outcome stale_ack_writes(Calls& calls, Reader& reader) {
    Outcome outcome;
    std::string bits(32, '1');
    bits[PROTECTED_BYTE] = '0';
    if (!reader.command("setsm 07A1B2C3") || !reader.command("setpm " + bits) ||
        !reader.command("setmem " + std::to_string(PROTECTED_BYTE) + " FF") ||
        !reader.command("setmem " + std::to_string(FREE_BYTE) + " FFFF")) {
        outcome.wrong.push_back("the simulator refused the card's state");
        return outcome;
    }
    outcome.expect(calls.power_on() == RC_OK, "power_on");
    outcome.expect(calls.sele_card(CARD_4442) == RC_OK, "sele_card(4442)");
    outcome.expect(calls.csc_4442(TAVRIX_DEVICE_HANDLE, 3, "A1B2C3") == RC_OK, "csc_4442 with the right code");
    if (!reader.command("fault junk:" + packed_hex(STALE_ACK))) {
        outcome.wrong.push_back("the simulator refused the fault");
        return outcome;
    }
    const unsigned char free_value[1] = {0x11};
    const unsigned char protected_value[1] = {0x22};
    const unsigned char again_value[1] = {0x33};
    const int32_t free_rc = calls.wr_str(0, FREE_BYTE, 1, free_value);
    const int32_t protected_rc = calls.wr_str(0, PROTECTED_BYTE, 1, protected_value);
    const int32_t again_rc = calls.wr_str(0, FREE_BYTE + 1, 1, again_value);
    outcome.notes.push_back(result_text("wr_str at 0x40", free_rc));
    outcome.notes.push_back(result_text("wr_str at 5 (protected)", protected_rc));
    outcome.notes.push_back(result_text("wr_str at 0x41", again_rc));

    const std::optional<FrameBytes> free_byte = reader.memory(FREE_BYTE, 2);
    const std::optional<FrameBytes> protected_byte = reader.memory(PROTECTED_BYTE, 1);
    if (!free_byte || !protected_byte) {
        outcome.wrong.push_back("the simulator did not show the card's memory");
        return outcome;
    }
    // A write that returns 0 put its byte on the card; the protected byte
    // never changes, so its write never returns 0.
    outcome.expect(free_rc != RC_OK || (*free_byte)[0] == 0x11, result_text("wr_str at 0x40", free_rc) +
                                                                      " but the card holds another byte");
    // The header's acknowledgement was followed by its real one: the data
    // phase must not have gone out, and the call fails.
    outcome.expect(free_rc == RC_LINK, result_text("wr_str at 0x40", free_rc) + ", not 4 for its doubtful acknowledgement");
    outcome.expect((*free_byte)[0] == 0xFF, "the data phase at 0x40 went out before the header's real acknowledgement");
    outcome.expect(protected_rc != RC_OK, result_text("wr_str at 5 (protected)", protected_rc));
    outcome.expect((*protected_byte)[0] == 0xFF, "the protected byte changed");
    outcome.expect(again_rc == RC_OK && (*free_byte)[1] == 0x33, result_text("wr_str at 0x41, in step again", again_rc));
    return outcome;
}

// ---- Card data that holds the resync's echo reply, in a late reply.

constexpr uint32_t ECHO_DATA_ADDRESS = 1024;
constexpr uint32_t ECHO_DATA_TRIALS = 3;
// inquire echoes 0x1E, so the resync after it echoes 0x1F: its reply is
// 80 00 1F 60, and 80 00 follows inside the card data.
inline const FrameBytes ECHO_REPLY_IN_DATA = {0x80, 0x00, 0x1F, 0x60, 0x80, 0x00};
constexpr uint32_t ECHO_DATA_DELAY_MS = 1050;

template <class Calls, class Reader>
Outcome echo_reply_in_card_data(Calls& calls, Reader& reader) {
    Outcome outcome;
    FrameBytes card = pattern(ECHO_DATA_ADDRESS, 2 * PIECE);
    std::copy(ECHO_REPLY_IN_DATA.begin(), ECHO_REPLY_IN_DATA.end(), card.begin());
    if (!reader.command("setmem " + std::to_string(ECHO_DATA_ADDRESS) + " " + packed_hex(card))) {
        outcome.wrong.push_back("the simulator refused the card");
        return outcome;
    }
    for (uint32_t trial = 0; trial < ECHO_DATA_TRIALS; ++trial) {
        const std::string name = "trial " + std::to_string(trial) + ": ";
        outcome.expect(calls.inquire(0) == RC_INQUIRE_OK, name + "inquire");
        if (!reader.command("fault delay:" + std::to_string(ECHO_DATA_DELAY_MS))) {
            outcome.wrong.push_back("the simulator refused the fault");
            return outcome;
        }
        for (uint32_t read = 0; read < 2; ++read) {
            const uint32_t address = ECHO_DATA_ADDRESS + read * PIECE;
            unsigned char buffer[PIECE] = {};
            const int32_t rc = calls.rd_str(0, static_cast<int32_t>(address), PIECE, buffer);
            const std::string call = name + "rd_str(0, " + std::to_string(address) + ")";
            outcome.notes.push_back(result_text(call, rc));
            outcome.expect(rc == (read == 0 ? RC_LINK : RC_OK), result_text(call, rc));
            if (rc == RC_OK)
                outcome.expect(FrameBytes(buffer, buffer + PIECE) ==
                                   FrameBytes(card.begin() + read * PIECE, card.begin() + (read + 1) * PIECE),
                               result_text(call, rc) + " with other bytes than the card's");
        }
    }
    return outcome;
}

// ---- Two readers, the host switching g_hCom: reader 1 answers a read
// late, the host reads at once on reader 2, then on reader 1 again.

constexpr uint32_t TWO_READER_ROUNDS = 20;
constexpr uint32_t TWO_READER_DELAY_MS = 1300;
constexpr uint32_t TWO_READER_BYTES = 3 * TWO_READER_ROUNDS * PIECE;

// Both readers hold a 24C64 with pattern(0, TWO_READER_BYTES), powered and
// selected; first and second are their open handles.
template <class Calls, class Reader>
Outcome late_reply_on_one_of_two(Calls& calls, Reader& first_reader, void* first, void* second) {
    Outcome outcome;
    for (uint32_t round = 0; round < TWO_READER_ROUNDS; ++round) {
        const std::string name = "round " + std::to_string(round) + ": ";
        if (!first_reader.command("fault delay:" + std::to_string(TWO_READER_DELAY_MS))) {
            outcome.wrong.push_back("the simulator refused the fault");
            return outcome;
        }
        const struct {
            void* handle;
            const char* reader;
            int32_t expected;
        } reads[] = {{first, "reader 1", RC_LINK}, {second, "reader 2", RC_OK}, {first, "reader 1", RC_OK}};
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t address = (3 * round + i) * PIECE;
            calls.set_handle(reads[i].handle);
            unsigned char buffer[PIECE] = {};
            const int32_t rc = calls.rd_str(0, static_cast<int32_t>(address), PIECE, buffer);
            const std::string call = name + "rd_str(0, " + std::to_string(address) + ") on " + reads[i].reader;
            outcome.expect(rc == reads[i].expected, result_text(call, rc));
            if (rc == RC_OK)
                outcome.expect(FrameBytes(buffer, buffer + PIECE) == pattern(address, PIECE),
                               result_text(call, rc) + " with other bytes than the card's");
            if (round == 0) outcome.notes.push_back(result_text(call, rc));
        }
    }
    return outcome;
}

}  // namespace e2e::stale_plan

#endif
