// Every path that reads the reader's reply, fed arbitrary bytes on the line.
// Input: an operation number and its arguments, then the replies (see
// scripted_reader.h). Checks, beside the sanitizers: the result is a code,
// a failed read leaves the caller's buffer as documented, and the next
// exchange after the call is answered correctly.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "card/span.h"
#include "fuzz_port.h"
#include "guarded.h"
#include "link/link.h"
#include "scripted_reader.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace fuzz;

namespace {

using DeviceReader = int32_t(TAVRIX_CALL*)(int32_t, int32_t, int32_t, unsigned char*);
using ZonedDeviceReader = int32_t(TAVRIX_CALL*)(int32_t, int32_t, int32_t, int32_t, unsigned char*);
constexpr DeviceReader DEVICE_READERS[] = {srd_4442, srd_24c64, srd_4432, srd_24c01a, srd_24c02,
                                           srd_24c04, srd_24c08, srd_24c16, srd_93c46, srd_93c46a,
                                           srd_eeprom, srd_4404, srd_4406, srd_4418, srd_4428};
constexpr ZonedDeviceReader ZONED_DEVICE_READERS[] = {srd_102, srd_1604, srd_1604b, srd_45d041, srd_ssf1101};

size_t frames_with(uint8_t command) {
    size_t n = 0;
    for (const Bytes& f : line().frames)
        if (f.size() >= 2 && f[1] == command) ++n;
    return n;
}

bool is_result_code(int32_t rc) { return rc >= 0 && rc <= 255; }

// A request goes unsent only when the resync before it failed: the frame
// written last is then that resync's echo.
bool stopped_at_a_failed_resync() {
    return !line().frames.empty() && line().frames.back().size() == 4 &&
           line().frames.back()[1] == tavrix::CMD_ECHO;
}

// A chunked read: on success one read per chunk; on failure the chunks
// before the failing one are in place and nothing from it on is touched.
void check_chunked_read(int32_t rc, int32_t count, const Guarded& buffer, size_t chunk_width) {
    FUZZ_CHECK(is_result_code(rc));
    const size_t reads = frames_with(tavrix::CMD_READ);
    const size_t chunks = count <= 0 ? 0 : (static_cast<size_t>(count) + 31) / 32;
    if (rc == RC_OK) {
        FUZZ_CHECK(reads == chunks);
    } else {
        FUZZ_CHECK(reads <= chunks);
        FUZZ_CHECK(reads >= 1 || stopped_at_a_failed_resync());
        FUZZ_CHECK(buffer.untouched_from(reads == 0 ? 0 : (reads - 1) * 32 * chunk_width));
    }
}

// A fixed-size read: the destination is written only after an intact reply.
void check_whole_read(int32_t rc, const Guarded& buffer, bool text) {
    FUZZ_CHECK(is_result_code(rc));
    if (rc != RC_OK) FUZZ_CHECK(buffer.untouched_from(0));
    if (rc == RC_OK && text) FUZZ_CHECK(buffer.all_upper_hex());
}

// Counts near the limits, or any negative count; a huge good count would only
// ask for a huge buffer.
int32_t byte_count(FuzzedDataProvider& input, int32_t largest) {
    if (input.ConsumeBool()) return input.ConsumeIntegralInRange<int32_t>(-2, largest);
    const int32_t any = input.ConsumeIntegral<int32_t>();
    return any < 0 ? any : any % (largest + 1);
}

void run(uint8_t op, FuzzedDataProvider& input) {
    switch (op) {
    case 0: {  // the reply reader, under every expected count
        const auto expected = input.ConsumeIntegralInRange<uint32_t>(0, tavrix::FRAME_MAX_DATA);
        const uint8_t command = input.ConsumeIntegral<uint8_t>();
        play(script_from(input));
        FUZZ_CHECK(send_frame(command, nullptr, 0) == RC_OK);
        Guarded data(expected > 0 ? expected : 1);
        uint8_t status = 0;
        const int32_t rc = receive_reply(&status, data.bytes(), expected);
        FUZZ_CHECK(rc == RC_OK || rc == RC_LINK || rc == RC_VERIFY);
        if (rc == RC_OK) FUZZ_CHECK(status == tavrix::REPLY_DATA || status == tavrix::REPLY_RESULT);
        break;
    }
    case 1: {
        play(script_from(input));
        FUZZ_CHECK(send_frame(tavrix::CMD_POWER, &tavrix::POWER_ON_ARG, 1) == RC_OK);
        FUZZ_CHECK(is_result_code(read_ack()));
        break;
    }
    case 2: {  // read_span straight, as the guest card calls use it
        const int32_t count = input.ConsumeIntegralInRange<int32_t>(-1, 300);
        const int32_t address = input.ConsumeIntegral<int32_t>();
        play(script_from(input));
        Guarded data(count > 0 ? static_cast<size_t>(count) : 0);
        const int32_t rc = read_span(0, address, count, data.bytes(), span_form::bytes);
        if (count < 0) {
            FUZZ_CHECK(rc == RC_VERIFY && line().frames.empty());
            break;
        }
        check_chunked_read(rc, count, data, 1);
        break;
    }
    case 3:
    case 4: {  // rd_str, rd_asc
        const bool text = op == 4;
        const int32_t zone = input.ConsumeIntegral<int32_t>();
        const int32_t address = input.ConsumeIntegral<int32_t>();
        const int32_t count = byte_count(input, 300);
        play(script_from(input));
        Guarded data(count > 0 ? static_cast<size_t>(count) * (text ? 2 : 1) : 0);
        const int32_t rc = text ? rd_asc(zone, address, count, data.text()) : rd_str(zone, address, count, data.bytes());
        if (count < 0) {
            FUZZ_CHECK(rc == RC_VERIFY && line().frames.empty());
            break;
        }
        check_chunked_read(rc, count, data, text ? 2 : 1);
        if (rc == RC_OK && text) FUZZ_CHECK(data.all_upper_hex());
        break;
    }
    case 5: {  // the device span readers
        const size_t which = input.ConsumeIntegralInRange<size_t>(0, 19);
        const int32_t offset = input.ConsumeIntegral<int32_t>();
        const int32_t length = input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-1, 200)
                                                   : input.ConsumeIntegral<int32_t>();
        const int32_t length16 = static_cast<int16_t>(length & 0xFFFF);
        play(script_from(input));
        Guarded data(length16 > 0 ? static_cast<size_t>(length16) : 0);
        const int32_t rc = which < 15 ? DEVICE_READERS[which](TAVRIX_DEVICE_HANDLE, offset, length, data.bytes())
                                      : ZONED_DEVICE_READERS[which - 15](TAVRIX_DEVICE_HANDLE, 7, offset, length,
                                                                         data.bytes());
        if (length16 < 0) {
            FUZZ_CHECK(rc == RC_VERIFY && line().frames.empty());
            break;
        }
        check_chunked_read(rc, length16, data, 1);
        break;
    }
    case 6: {  // protection bits as characters
        const int32_t count = byte_count(input, 257);
        const int32_t address = input.ConsumeIntegral<int32_t>();
        play(script_from(input));
        const bool accepted = count >= 0 && count <= 255;
        Guarded bits(accepted ? static_cast<size_t>(count) : 16);
        const int32_t rc = rd_pmbit(1, address, count, bits.text());
        if (!accepted) {
            FUZZ_CHECK(rc == RC_VERIFY && line().frames.empty() && bits.untouched_from(0));
            break;
        }
        check_whole_read(rc, bits, false);
        if (rc == RC_OK)
            for (size_t i = 0; i < bits.size(); ++i) FUZZ_CHECK(bits[i] == '0' || bits[i] == '1');
        break;
    }
    case 7: {
        play(script_from(input));
        Guarded text(8);
        check_whole_read(rd_pm(0, 0, 0, text.text()), text, true);
        break;
    }
    case 8: {
        play(script_from(input));
        Guarded text(8);
        check_whole_read(rd_sm(text.text()), text, true);
        break;
    }
    case 9: {
        play(script_from(input));
        Guarded memory(4);
        check_whole_read(rd_sm_str(memory.bytes()), memory, false);
        break;
    }
    case 10: {  // the code is handed back whatever happened; so is the failure
        play(script_from(input));
        Guarded code(3);
        const int32_t rc = rsc_4442(TAVRIX_DEVICE_HANDLE, 0, code.bytes());
        FUZZ_CHECK(is_result_code(rc));
        if (rc != RC_OK) FUZZ_CHECK(code[0] == 0 && code[1] == 0 && code[2] == 0);
        break;
    }
    case 11: {
        const int32_t value = input.ConsumeIntegral<int32_t>();
        const uint8_t which = input.ConsumeIntegralInRange<uint8_t>(0, 3);
        play(script_from(input));
        if (which == 0) FUZZ_CHECK(is_result_code(hand_shake()));
        if (which == 1) FUZZ_CHECK(is_result_code(chkcom(value)));
        if (which == 2) {
            const int32_t rc = inquire(value);
            FUZZ_CHECK(rc == RC_INQUIRE_OK || rc == RC_LINK || rc == RC_VERIFY);
        }
        if (which == 3) {
            int32_t powered = -1;
            const int32_t rc = get_status(TAVRIX_DEVICE_HANDLE, &powered);
            FUZZ_CHECK(is_result_code(rc) && powered == (rc == RC_OK ? 1 : 0));
        }
        break;
    }
    case 12: {  // the guest card reader, whole replies from the script
        play(script_from(input));
        Guarded text(192);
        const int32_t rc = mscarddata(text.text());
        check_whole_read(rc, text, true);
        // Every path ends with the power-off, unless the resync before it
        // found the reader silent.
        size_t powered_on = 0, powered_off = 0;
        for (const Bytes& f : line().frames) {
            if (f.size() != 4 || f[1] != tavrix::CMD_POWER) continue;
            ++(f[2] == tavrix::POWER_ON_ARG ? powered_on : powered_off);
        }
        FUZZ_CHECK(powered_on <= 1 && powered_off <= 1);
        FUZZ_CHECK(powered_off == 1 || stopped_at_a_failed_resync());
        break;
    }
    case 13: {  // the probes give their number whatever the reader says
        const uint8_t which = input.ConsumeIntegralInRange<uint8_t>(0, 3);
        play(script_from(input));
        const int32_t numbers[4] = {21, 21, 7, 53};
        int32_t (TAVRIX_CALL *const probes[4])(int32_t) = {chk_4442, chk_card, chk_24c64, chk_ssf1101};
        FUZZ_CHECK(probes[which](TAVRIX_DEVICE_HANDLE) == numbers[which]);
        break;
    }
    case 14: {  // two-phase commands: no data phase after a refused header
        Bytes code = input.ConsumeBytes<uint8_t>(3);
        code.resize(3);
        play(script_from(input));
        const int32_t rc = wr_sc_str(code.data());
        FUZZ_CHECK(is_result_code(rc));
        FUZZ_CHECK(line().frames.size() == 1 || line().frames.size() == 2);
        if (rc == RC_OK) FUZZ_CHECK(line().frames.size() == 2);
        break;
    }
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    open_line();
    run(input.ConsumeIntegralInRange<uint8_t>(0, 14), input);
    check_link_recovers();
    return 0;
}
