// The exports that take text or raw bytes with a length, fed arbitrary text
// and lengths against a reader that accepts everything. Checks: a length
// outside its limits or bad hex text gives RC_VERIFY with nothing sent; good
// text reaches the reader as exactly the bytes it stands for; the caller's
// text is never changed (the cipher calls excepted, which rewrite whole
// groups up to the first bad one).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "fuzz_port.h"
#include "guarded.h"
#include "hex_digit.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

using namespace fuzz;

namespace {

using CodePresenter = int32_t(TAVRIX_CALL*)(int32_t, int32_t, const char*);
constexpr CodePresenter CODE_PRESENTERS[] = {csc_4442, csc_4428, csc_4406, csc_4404, csc_1604, csc_1604b, csc_102};
using CodeWriter = int32_t(TAVRIX_CALL*)(int32_t, int32_t, const char*);
constexpr CodeWriter CODE_WRITERS[] = {wsc_4442, wsc_4428, wsc_4406, wsc_4404, wsc_1604, wsc_1604b, wsc_102};
using TextCopy = int32_t(TAVRIX_CALL*)(int32_t, int32_t, unsigned char*);
constexpr TextCopy TEXT_COPIES[] = {srd_ver, srd_snr, srd_dvsc, swr_dvsc, cmp_dvsc};

void accept_everything() {
    line().reader = [](const Bytes&) { line().send(result_reply(0), 2, 1); };
}

// The bytes that the text stands for, or false when a digit is bad.
bool decode(const std::string& text, Bytes& bytes) {
    bytes.clear();
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = hex_digit_value(text[i]), low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Every CMD_DATA payload, in order, joined.
Bytes sent_payload() {
    Bytes joined;
    for (const Bytes& f : line().frames)
        if (f[1] == tavrix::CMD_DATA) joined.insert(joined.end(), f.begin() + 2, f.end() - 1);
    return joined;
}

int32_t length_argument(FuzzedDataProvider& input, int32_t largest_good) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return input.ConsumeIntegralInRange<int32_t>(0, largest_good);
    case 1: return input.ConsumeIntegralInRange<int32_t>(-2, largest_good + 2);
    case 2: return largest_good + 1 + 65536 * input.ConsumeIntegralInRange<int32_t>(-1, 1);
    default: return input.ConsumeIntegral<int32_t>();
    }
}

// A caller's text of the given size, from the input, padded with digits.
std::string text_of(FuzzedDataProvider& input, size_t size) {
    std::string text = input.ConsumeBytesAsString(size);
    while (text.size() < size) text.push_back("0123456789abcdefABCDEF"[text.size() % 22]);
    return text;
}

// Runs a call whose bytes go out in CMD_DATA frames, and checks it.
template <typename Call>
void check_payload_call(FuzzedDataProvider& input, int32_t length, bool accepted, size_t chars_per_byte, Call call) {
    const size_t size = accepted ? chars_per_byte * static_cast<size_t>(length) : 8;
    const std::string text = text_of(input, size);
    Guarded caller(size);
    caller.fill(text.data(), size);
    const int32_t rc = call(length, caller.text());
    FUZZ_CHECK(caller.holds(text.data(), 0, size));
    Bytes expected(text.begin(), text.end());
    const bool good = chars_per_byte == 1 || decode(text, expected);
    if (!accepted || !good) {
        FUZZ_CHECK(rc == RC_VERIFY && line().frames.empty());
        return;
    }
    FUZZ_CHECK(rc == RC_OK);
    FUZZ_CHECK(sent_payload() == expected);
}

void cipher(FuzzedDataProvider& input, bool encipher) {
    const int32_t count = input.ConsumeIntegralInRange<int32_t>(-2, 40);
    const std::string key = text_of(input, 6);
    Guarded key_text(6);
    key_text.fill(key.data(), 6);
    const size_t size = count > 0 ? 6 * static_cast<size_t>(count) : 6;
    const std::string text = text_of(input, size);
    Guarded data(size);
    data.fill(text.data(), size);
    const int32_t rc = (encipher ? encryp_asc : unencryp_asc)(count, key_text.text(), data.text());
    Bytes ignored;
    if (!decode(key, ignored)) {
        FUZZ_CHECK(rc == RC_VERIFY && data.holds(text.data(), 0, size));
        return;
    }
    size_t good_groups = 0;
    while (static_cast<int32_t>(good_groups) < count && decode(text.substr(6 * good_groups, 6), ignored)) ++good_groups;
    FUZZ_CHECK(rc == (static_cast<int32_t>(good_groups) == count || count <= 0 ? RC_OK : RC_VERIFY));
    const size_t done = 6 * good_groups;
    FUZZ_CHECK(data.holds(text.data() + done, done, size - done));
    // The converted groups decipher back to the text, in upper case.
    if (done > 0) {
        FUZZ_CHECK((encipher ? unencryp_asc : encryp_asc)(static_cast<int32_t>(good_groups), key_text.text(), data.text()) == RC_OK);
        for (size_t i = 0; i < done; ++i)
            FUZZ_CHECK(data[i] == static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i]))));
    }
}

void run(uint8_t op, FuzzedDataProvider& input) {
    const int32_t zone = input.ConsumeIntegral<int32_t>();
    const int32_t address = input.ConsumeIntegral<int32_t>();
    switch (op) {
    case 0: case 1: {  // wr_asc, wr_str: count 0 or more
        const bool text = op == 0;
        const int32_t count = input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-1, 300)
                                                  : input.ConsumeIntegral<int32_t>() | 0x40000000;
        const bool accepted = count >= 0 && count <= 300;
        if (!accepted && count >= 0) break;  // a huge good count needs a huge text
        check_payload_call(input, count, accepted, text ? 2 : 1, [&](int32_t n, const char* t) {
            return text ? wr_asc(zone, address, n, t) : wr_str(zone, address, n, reinterpret_cast<const unsigned char*>(t));
        });
        break;
    }
    case 2: case 3: {  // chk_sc, chk_erk: 0 to 10 bytes of hex
        const int32_t length = length_argument(input, 10);
        check_payload_call(input, length, length >= 0 && length <= 10, 2, [&](int32_t n, const char* t) {
            return op == 2 ? chk_sc(zone, n, t) : chk_erk(zone, n, t);
        });
        break;
    }
    case 4: {  // chk_sc_str: the low 8 bits of the length, signed
        const int32_t length = length_argument(input, 20);
        const int32_t length8 = static_cast<int8_t>(length & 0xFF);
        const bool accepted = length8 >= 0 && length8 <= 20;
        check_payload_call(input, accepted ? length8 : length, accepted, 1, [&](int32_t, const char* t) {
            return chk_sc_str(zone, length, reinterpret_cast<const unsigned char*>(t));
        });
        break;
    }
    case 5: {
        const int32_t length = length_argument(input, 20);
        check_payload_call(input, length, length >= 0 && length <= 20, 1, [&](int32_t n, const char* t) {
            return chk_erk_str(zone, n, reinterpret_cast<const unsigned char*>(t));
        });
        break;
    }
    case 6: case 7: {  // cpwr_asc, cpwr_str: 0 to 255
        const bool text = op == 6;
        const int32_t length = length_argument(input, 255);
        check_payload_call(input, length, length >= 0 && length <= 255, text ? 2 : 1, [&](int32_t n, const char* t) {
            return text ? cpwr_asc(zone, address, n, t)
                        : cpwr_str(zone, address, n, reinterpret_cast<const unsigned char*>(t));
        });
        break;
    }
    case 8: {  // csc_*: low 16 bits, signed, 0 to 10
        const CodePresenter presenter = CODE_PRESENTERS[input.ConsumeIntegralInRange<size_t>(0, 6)];
        const int32_t length = length_argument(input, 10);
        const int32_t length16 = static_cast<int16_t>(length & 0xFFFF);
        const bool accepted = length16 >= 0 && length16 <= 10;
        check_payload_call(input, accepted ? length16 : length, accepted, 2,
                           [&](int32_t, const char* t) { return presenter(TAVRIX_DEVICE_HANDLE, length, t); });
        break;
    }
    case 9: {  // wr_sc and the wsc_* writers: always 6 characters
        const size_t which = input.ConsumeIntegralInRange<size_t>(0, 7);
        check_payload_call(input, 3, true, 2, [&](int32_t, const char* t) {
            return which == 7 ? wr_sc(t) : CODE_WRITERS[which](TAVRIX_DEVICE_HANDLE, zone, t);
        });
        break;
    }
    case 10: case 11:
        cipher(input, op == 10);
        break;
    case 12: {  // identification texts: at most the whole text, nothing past the length
        const size_t which = input.ConsumeIntegralInRange<size_t>(0, 4);
        const int32_t length = length_argument(input, 20);
        const int32_t length16 = static_cast<int16_t>(length & 0xFFFF);
        const int32_t text_size = which == 0 ? 18 : 16;
        Guarded buffer(length16 > 0 ? static_cast<size_t>(length16) : 0);
        const int32_t rc = TEXT_COPIES[which](TAVRIX_DEVICE_HANDLE, length, buffer.bytes());
        FUZZ_CHECK(rc == (length16 < 0 ? RC_VERIFY : RC_OK));
        FUZZ_CHECK(buffer.untouched_from(static_cast<size_t>(std::min(std::max(length16, 0), text_size))));
        FUZZ_CHECK(line().frames.empty());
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
    accept_everything();
    run(input.ConsumeIntegralInRange<uint8_t>(0, 12), input);
    check_link_recovers();
    return 0;
}
