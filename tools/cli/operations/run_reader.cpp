// The runs of the reader, guest card and cipher operations.
#include <algorithm>

#include "parse.h"
#include "results.h"
#include "run_card.h"
#include "run_steps.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

namespace {

Result on_port(Session& session, Done done, const std::function<void(Result&)>& body) {
    return run_guarded(session, [&](Result& result) {
        OpenPort port(session);
        body(result);
        result.done = done;
    });
}

std::string read_guest_text(Session& session) {
    std::string text(GUEST_TEXT_LENGTH, ' ');
    need(session, session.calls.mscarddata(&text[0]), Stage::read_guest);
    return text;
}

}  // namespace

Result run_check(const Request&, Session& session) {
    return on_port(session, Done::reader_answers, [&](Result&) {
        need(session, session.calls.hand_shake(), Stage::handshake);
        const int32_t rc = session.calls.inquire();
        if (rc != RC_INQUIRE_OK) need(rc == RC_OK ? RC_VERIFY : rc, Stage::inquire, session.calls.cause());
    });
}

Result run_power(const Request& request, Session& session) {
    return on_port(session, Done::power_switched, [&](Result&) {
        if (request.on) {
            need(session, session.calls.power_on(), Stage::power_on);
        } else {
            need(session, session.calls.power_off(), Stage::power_off);
        }
    });
}

Result run_beep(const Request& request, Session& session) {
    return on_port(session, Done::beeped,
                   [&](Result&) { need(session, session.calls.beep(static_cast<int32_t>(request.value)), Stage::beep); });
}

Result run_eject(const Request&, Session& session) {
    return on_port(session, Done::ejected, [&](Result&) { need(session, session.calls.card_out(), Stage::eject); });
}

Result run_guest_read(const Request&, Session& session) {
    return on_port(session, Done::guest_read, [&](Result& result) { result.text = read_guest_text(session); });
}

// The call presents the card code before it writes, and a refusal may come
// from either; the error counter read before and after a refusal says
// whether the code used an attempt.
Result run_guest_write(const Request& request, Session& session) {
    return on_port(session, Done::guest_written, [&](Result& result) {
        const CardType& type = *request.type;
        const int before = attempts_now(session, type, Stage::write_guest);
        if (before >= 0) guard_attempts(request, result, before);
        result.attempts_left = -1;
        result.code_presented = true;
        const int32_t rc = session.calls.msguestcard(request.text, request.code);
        const std::string cause = session.calls.cause();  // the counter's read clears it
        if (exit_status_for(rc) == EXIT_REFUSED && result.attempts_before >= 0)
            result.attempts_left = attempts_now(session, type, Stage::write_guest);
        need(rc, Stage::write_guest, cause);
        if (request.read_back) result.text = read_guest_text(session);
    });
}

Result run_guest_format(const Request& request, Session& session) {
    return on_port(session, Done::guest_formatted, [&](Result& result) {
        const CardType& type = *request.type;
        std::string block0_text;
        {
            PoweredCard card(session, type);
            present_code(session, result, request, request.code);
            Bytes block0 = read_memory(session, result, type, 0, 32);
            if (!std::equal(ATR_4442, ATR_4442 + 4, block0.begin())) need(RC_CARD_TYPE, Stage::guest_header, "");
            // Directory: entry 0 is block 1, entry 1 names the record block at
            // address 64; the other entries name nothing.
            const Bytes directory = {0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00};
            std::copy(directory.begin(), directory.end(), block0.begin() + 14);
            write_memory(session, result, type, {14, directory});
            // The card's security code becomes the card code enciphered under
            // the key of this block 0.
            Bytes key(3);
            derive_card_key(block0.data(), key.data());
            std::string security_code = request.new_code;
            need(session, session.calls.cipher(true, 1, to_hex(key), &security_code[0], "code"), Stage::encipher_card_code);
            need(session, session.calls.wr_sc(security_code), Stage::write_card_code);
            block0_text = to_hex(block0);
        }
        // An empty block 1 and record, written as every later guest write is.
        const std::string text = block0_text + std::string(BLOCK_TEXT_LENGTH, '0') + "14" +
                                 std::string(BLOCK_TEXT_LENGTH - 2, '0');
        need(session, session.calls.msguestcard(text, request.new_code), Stage::write_empty_record);
    });
}

Result run_cipher(const Request& request, Session& session) {
    return run_guarded(session, [&](Result& result) {
        std::string text = request.text;
        const int32_t groups = static_cast<int32_t>(text.size() / 6);
        need(session, session.calls.cipher(request.encrypt, groups, request.key, &text[0], "text"), Stage::cipher);
        result.text = text;
        result.done = Done::ciphered;
    });
}

}  // namespace tavrix::cli
