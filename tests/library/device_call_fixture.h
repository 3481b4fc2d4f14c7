// The fixture of the device-handle call tests: an open reader on the fake
// port, guarded caller buffers and the frames of zone-0 reads and writes.
#ifndef TAVRIX_TESTS_DEVICE_CALL_FIXTURE_H
#define TAVRIX_TESTS_DEVICE_CALL_FIXTURE_H

#include <vector>

#include "caller_buffer.h"
#include "link_fixture.h"

using fake::Bytes;

inline constexpr int32_t ANY_HANDLE = 0x5EED;

inline Bytes read_request(int32_t address, uint8_t count) {
    return fake::request(tavrix::CMD_READ, fake::address_block(address, 0, count));
}
inline Bytes write_request(int32_t address, uint8_t count) {
    return fake::request(tavrix::CMD_WRITE, fake::address_block(address, 0, count));
}
inline const Bytes POWER_ON = fake::request(tavrix::CMD_POWER, {tavrix::POWER_ON_ARG});
inline const Bytes ACK = fake::result_reply(0);

// Card bytes that differ from piece to piece and from the guard fill.
inline Bytes card_bytes(size_t count, uint8_t seed) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i + 1);
    return bytes;
}

inline Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

class DeviceCallTest : public OpenReaderTest {
protected:
    void expect_no_contact() {
        EXPECT_TRUE(frames().empty());
        EXPECT_EQ(port().system_calls, 0) << "the port was used";
    }
};

#endif
