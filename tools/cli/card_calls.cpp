/*
 * Carries out reader and card steps through the library and hands back text or bytes. A step that
 * calls the library passes the result code through Tracer::record, together with the call as text,
 * and then to check_result, which turns a bad code into a Failure. Codes, keys and data are put
 * into normal form before a library call takes them, so bad input stops a step early. When a code
 * is refused, present_or_explain joins read_security_memory, attempts_left and attempts_text to
 * extend the message. The card steps need an open CardSession, while the others take only a
 * Tracer.
 */
#include "card_calls.h"

#include <algorithm>

#include "results.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

namespace {

// Both lengths count hex digits, two to a byte, so 6 digits are 3 bytes.
constexpr size_t KEY_TEXT_LENGTH = 6;
constexpr size_t GROUP_TEXT_LENGTH = 6;

}  // namespace

std::string check_reader(const Tracer& tracer, int port) {
    check_result(tracer.record("hand_shake()", hand_shake()), "handshake");
    const int32_t rc = tracer.record("inquire(0)", inquire(0));
    // Success has its own code here, RC_INQUIRE_OK. A plain RC_OK is therefore not the expected
    // answer, and it is replaced by RC_VERIFY because check_result would let it pass.
    if (rc != RC_INQUIRE_OK) check_result(rc == RC_OK ? RC_VERIFY : rc, "inquire");
    return port_label(port) + ": the reader answers (handshake and inquire)";
}

std::string switch_card_power(const Tracer& tracer, bool on) {
    if (on) {
        check_result(tracer.record("power_on()", power_on()), "card power on");
    } else {
        check_result(tracer.record("power_off()", power_off()), "card power off");
    }
    return on ? "card power on" : "card power off";
}

Bytes read_security_memory(const CardSession& card) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    // The four bytes come back in one call, and callers take the error counter from index 0.
    check_result(card.tracer().record("rd_sm_str(buffer)", rd_sm_str(bytes)),
                 "reading the security memory");
    return Bytes(bytes, bytes + 4);
}

int attempts_left(const CardType& type, uint8_t counter) {
    int bits = 0;
    // Each pass clears the lowest set bit, so the loop runs once per attempt left. Under mask 0x07
    // a counter of 0x06 goes to 0x04 and then to 0, which gives 2.
    for (uint8_t rest = counter & type.counter_mask; rest != 0; rest &= rest - 1) ++bits;
    return bits;
}

std::string attempts_text(int attempts) {
    if (attempts == 0) return "no attempt left: the card is blocked for good";
    return std::to_string(attempts) + (attempts == 1 ? " attempt left" : " attempts left");
}

void present_or_explain(CardSession& card, const std::string& code) {
    try {
        card.present_code(code);
    } catch (const Failure& refused) {
        // Other failures, and cards without an error counter, go on unchanged, since there is no
        // attempt count to add.
        if (refused.status() != EXIT_REFUSED || card.type().counter_mask == 0) throw;
        std::string message = refused.what();
        try {
            message += "; " + attempts_text(attempts_left(card.type(), read_security_memory(card)[0]));
        } catch (const Failure&) {
            // The counter is extra information; the refusal is the answer.
        }
        // The status stays that of the refusal, so callers that test for EXIT_REFUSED still see
        // it.
        throw Failure(refused.status(), message);
    }
}

std::string change_code(const CardSession& card, const std::string& new_code) {
    const std::string code = card_code_text(card.type(), new_code, "the new code");
    // The count is in bytes, 3 for a 4442, although the code itself is passed as text.
    const int32_t length = static_cast<int32_t>(card.type().code_length);
    const Tracer& tracer = card.tracer();
    check_result(tracer.record("cpwr_asc(0, 0, " + std::to_string(length) + ", \"" +
                                   tracer.secret(code) + "\")",
                               cpwr_asc(0, 0, length, code.c_str())),
                 "changing the code");
    return "the code was changed";
}

std::string read_protection_bits(const CardSession& card) {
    const CardType& type = card.type();
    if (type.protect_bits == 0) bad_input("a " + type.name + " card has no protection memory");
    std::string bits;
    constexpr uint32_t STEP = 128;  // the reader's count byte holds at most 255
    // A 4428 with 1024 bits takes eight calls of 128, and a 4442 with 32 bits takes one call of
    // 32, cut down by std::min.
    for (uint32_t at = 0; at < type.protect_bits; at += STEP) {
        const uint32_t count = std::min(STEP, type.protect_bits - at);
        // The library writes into the string's own storage, so the string must have its full
        // length before the call.
        std::string piece(count, '?');
        check_result(card.tracer().record("rd_pmbit(0, " + std::to_string(at) + ", " +
                                              std::to_string(count) + ", buffer)",
                                          rd_pmbit(0, static_cast<int32_t>(at),
                                                   static_cast<int32_t>(count), &piece[0])),
                     "reading the protection bits");
        bits += piece;
    }
    return bits;
}

std::string protected_ranges(const std::string& bits) {
    std::string ranges;
    for (uint32_t i = 0; i < bits.size(); ++i) {
        // A range starts only at a '0' that has no '0' before it; later zeros of the same run are
        // skipped. "00001111011" gives "0-3, 8".
        if (bits[i] != '0' || (i > 0 && bits[i - 1] == '0')) continue;
        uint32_t end = i;
        while (end + 1 < bits.size() && bits[end + 1] == '0') ++end;
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(i) +
                  (end > i ? "-" + std::to_string(end) : "");
    }
    return ranges;
}

std::string guest_code_text(const std::string& code) {
    const std::string text = normalized_hex(code, "the code");
    if (text.size() != KEY_TEXT_LENGTH) bad_input("the card code is 3 bytes (6 hex digits)");
    return text;
}

std::string read_guest_text(const Tracer& tracer) {
    // Sized in advance because mscarddata fills the string in place.
    std::string text(GUEST_TEXT_LENGTH, ' ');
    check_result(tracer.record("mscarddata(buffer)", mscarddata(&text[0])), "reading the guest card");
    return text;
}

std::string write_guest_text(const Tracer& tracer, const std::string& text, const std::string& code) {
    // Stops a malformed code before anything is written. The text must already be
    // GUEST_TEXT_LENGTH digits, which run_guest_write checks before it calls this.
    const std::string card_code = guest_code_text(code);
    check_result(tracer.record("msguestcard(text, \"" + tracer.secret(card_code) + "\")",
                               msguestcard(text.c_str(), card_code.c_str())),
                 "writing the guest card");
    return "the guest card was written and its record read back";
}

std::string cipher_text(const Tracer& tracer, bool encrypt, const std::string& key, const std::string& data) {
    const std::string key_text = normalized_hex(key, "the key");
    if (key_text.size() != KEY_TEXT_LENGTH) bad_input("the key is 3 bytes (6 hex digits)");
    std::string text = normalized_hex(data, "the data");
    // 12 digits make two groups; 8 digits or none are refused, because the library is told only a
    // number of whole groups.
    if (text.empty() || text.size() % GROUP_TEXT_LENGTH != 0)
        bad_input("the data is whole groups of 3 bytes (a multiple of 6 hex digits); it has " +
                  std::to_string(text.size()) + " digits");
    const int32_t groups = static_cast<int32_t>(text.size() / GROUP_TEXT_LENGTH);
    const std::string call = std::string(encrypt ? "encryp_asc" : "unencryp_asc") + "(" +
                             std::to_string(groups) + ", \"" + tracer.secret(key_text) + "\", text)";
    // Both calls replace the text in place, so the same string is input and result.
    const int32_t rc = encrypt ? encryp_asc(groups, key_text.c_str(), &text[0])
                               : unencryp_asc(groups, key_text.c_str(), &text[0]);
    check_result(tracer.record(call, rc), encrypt ? "enciphering" : "deciphering");
    return text;
}

}  // namespace tavrix::cli
