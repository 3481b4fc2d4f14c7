// Drives the simulated reader frame by frame, and with the exchanges that
// the library's calls make (span pieces, two-phase commands, fixed blocks).
#ifndef TAVRIX_TESTS_SIM_READER_DRIVER_H
#define TAVRIX_TESTS_SIM_READER_DRIVER_H

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "reader.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {

inline ParsedFrame request_frame(uint8_t command, const Bytes& data) {
    ParsedFrame f;
    f.raw.assign(data.size() + 3, 0);
    f.raw[0] = FRAME_LEAD;
    f.raw[1] = command;
    std::copy(data.begin(), data.end(), f.raw.begin() + 2);
    f.raw.back() = frame_check_byte(f.raw.data(), f.raw.size() - 1);
    f.check_ok = true;
    return f;
}

// Address block: address low, address high, zone, count.
inline Bytes address_block(uint32_t address, uint8_t zone, uint8_t count) {
    return {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), zone, count};
}

class ReaderDriver {
public:
    explicit ReaderDriver(Reader& reader) : reader_(reader) {}

    Bytes send(uint8_t command, const Bytes& data) { return reader_.handle(request_frame(command, data)); }

    // The result byte of a reply that must be a result reply.
    uint8_t result(uint8_t command, const Bytes& data) {
        const Bytes reply = send(command, data);
        EXPECT_EQ(reply.size(), 4u);
        EXPECT_EQ(reply[1], REPLY_RESULT);
        return reply.size() == 4 ? reply[2] : 0xFF;
    }

    // A data reply's data into out, or a result reply's byte.
    uint8_t data(uint8_t command, const Bytes& block, Bytes& out) {
        const Bytes reply = send(command, block);
        EXPECT_TRUE(frame_sum_ok(reply.data(), reply.size()));
        if (reply[1] == REPLY_RESULT) return reply[2];
        out.assign(reply.begin() + 2, reply.end() - 1);
        return 0;
    }

    // Header, then the data phase if the header was accepted.
    uint8_t two_phase(uint8_t command, const Bytes& block, const Bytes& payload) {
        if (uint8_t rc = result(command, block)) return rc;
        return result(CMD_DATA, payload);
    }

    uint8_t power_on() { return result(CMD_POWER, {POWER_ON_ARG}); }
    uint8_t power_off() { return result(CMD_POWER, {POWER_OFF_ARG}); }
    uint8_t select(uint8_t type) { return result(CMD_SELECT, {type}); }

    // The code check of csc_*/chk_sc: code block zone 0.
    uint8_t present_code(const Bytes& code) {
        return two_phase(CMD_CHECK_CODE, {0, 0, 0, static_cast<uint8_t>(code.size())}, code);
    }

    // A device-handle span reader: power on, the reader's select if it has
    // one (neither answer examined), then zone-0 reads of 32 bytes.
    uint8_t device_read(std::optional<uint8_t> select_type, uint32_t offset, uint32_t length,
                        Bytes& out) {
        send(CMD_POWER, {POWER_ON_ARG});
        if (select_type) send(CMD_SELECT, {*select_type});
        out.clear();
        for (uint32_t done = 0; done < length; done += PIECE) {
            const uint8_t count = static_cast<uint8_t>(std::min(PIECE, length - done));
            Bytes piece;
            if (uint8_t rc = data(CMD_READ, address_block(offset + done, 0, count), piece)) return rc;
            out.insert(out.end(), piece.begin(), piece.end());
        }
        return 0;
    }

    // A device-handle span writer: nothing but zone-0 writes of 32 bytes.
    uint8_t device_write(uint32_t offset, const Bytes& bytes) {
        for (uint32_t done = 0; done < bytes.size(); done += PIECE) {
            const uint32_t count = std::min<uint32_t>(PIECE, static_cast<uint32_t>(bytes.size()) - done);
            const Bytes piece(bytes.begin() + done, bytes.begin() + done + count);
            const uint8_t rc = two_phase(CMD_WRITE, address_block(offset + done, 0, static_cast<uint8_t>(count)), piece);
            if (rc) return rc;
        }
        return 0;
    }

private:
    static constexpr uint32_t PIECE = 32;
    Reader& reader_;
};

}  // namespace tavrix::sim

#endif
