// A scripted card library for the tool's unit tests: it stands in for the
// library under the tool's operations (LibraryCalls), keeps a card's memory,
// error counter and code, records every call by name, and fails the calls a
// test names. Header-only; the tests that use it link tavrix_cli_commands.
#ifndef TAVRIX_TESTS_FAKE_CARD_LIBRARY_H
#define TAVRIX_TESTS_FAKE_CARD_LIBRARY_H

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "operations/library_calls.h"
#include "tavrix.h"

namespace fake {

class CardLibrary {
public:
    std::vector<std::string> calls;          // every call's name, in order
    std::vector<uint8_t> memory = std::vector<uint8_t>(8192, 0xFF);
    std::set<uint32_t> stuck;                // addresses a write leaves as they are
    uint8_t counter = 0x07;                  // the error counter, 3 attempts
    std::string code = "FFFFFF";             // the card's code
    std::string guest_text = std::string(192, '0');
    std::function<void(const std::string& call)> before_call;  // e.g. to cancel between steps

    // The next call of this name returns code instead of its own result,
    // and the library's cause for it is cause (tavrix_last_error's line).
    void fail_next(const std::string& call, int32_t code_returned, const std::string& cause = "") {
        failures_[call].push_back({code_returned, cause});
    }
    // The calls, once per test: they refer to this object.
    const tavrix::cli::LibraryCalls& library() {
        using tavrix::cli::CardType;
        auto& c = calls_;
        c.init_com = [this](int32_t) { return result("init_com"); };
        c.close_com = [this] { return result("close_com"); };
        c.hand_shake = [this] { return result("hand_shake"); };
        c.power_on = [this] { return result("power_on"); };
        c.power_off = [this] { return result("power_off"); };
        c.card_out = [this] { return result("card_out"); };
        c.inquire = [this](int32_t) { return result("inquire", RC_INQUIRE_OK); };
        c.sele_card = [this](int32_t) { return result("sele_card"); };
        c.beep = [this](int32_t) { return result("beep"); };
        c.chk_sc = [this](int32_t, int32_t length, const char* given) {
            int32_t rc = result("chk_sc");
            if (rc == RC_OK && code.compare(0, static_cast<size_t>(2 * length), given) != 0) rc = 0x57;
            if (rc == 0x57) counter &= static_cast<uint8_t>(counter - 1);  // one attempt used
            if (rc == RC_OK) counter = 0x07;
            return rc;
        };
        c.cpwr_asc = [this](int32_t, int32_t, int32_t, const char* given) {
            const int32_t rc = result("cpwr_asc");
            if (rc == RC_OK) code = given;
            return rc;
        };
        c.wr_sc = [this](const char* given) {
            const int32_t rc = result("wr_sc");
            if (rc == RC_OK) code = given;
            return rc;
        };
        c.rd_pmbit = [this](int32_t, int32_t, int32_t count, char* bits) {
            std::memset(bits, '1', static_cast<size_t>(count));
            return result("rd_pmbit");
        };
        c.rd_sm_str = [this](unsigned char* bytes) {
            bytes[0] = counter;
            return result("rd_sm_str");
        };
        c.mscarddata = [this](char* text) {
            std::memcpy(text, guest_text.data(), 192);
            return result("mscarddata");
        };
        c.msguestcard = [this](const char* text, const char* given) {
            int32_t rc = result("msguestcard");
            if (rc == RC_OK && code != given) rc = 0x57;
            if (rc == 0x57) counter &= static_cast<uint8_t>(counter - 1);
            if (rc == RC_OK) guest_text = text;
            return rc;
        };
        c.encryp_asc = [this](int32_t, const char*, char*) { return result("encryp_asc"); };
        c.unencryp_asc = [this](int32_t, const char*, char*) { return result("unencryp_asc"); };
        c.read = [this](const CardType&, int32_t at, int32_t count, unsigned char* bytes) {
            const int32_t rc = result("read");
            if (rc == RC_OK) std::memcpy(bytes, memory.data() + at, static_cast<size_t>(count));
            return rc;
        };
        c.write = [this](const CardType&, int32_t at, int32_t count, const unsigned char* bytes) {
            const int32_t rc = result("write");
            for (int32_t i = 0; rc == RC_OK && i < count; ++i)
                if (stuck.count(static_cast<uint32_t>(at + i)) == 0) memory[static_cast<size_t>(at + i)] = bytes[i];
            return rc;
        };
        c.last_error = [this] { return last_cause_; };
        return calls_;
    }

private:
    int32_t result(const std::string& call, int32_t own = RC_OK) {
        if (before_call) before_call(call);
        calls.push_back(call);
        last_cause_.clear();  // as the library: each call starts afresh
        std::deque<Failure>& queued = failures_[call];
        if (queued.empty()) return own;
        const Failure failure = queued.front();
        queued.pop_front();
        last_cause_ = failure.cause;
        return failure.code;
    }

    struct Failure {
        int32_t code;
        std::string cause;
    };
    tavrix::cli::LibraryCalls calls_;
    std::map<std::string, std::deque<Failure>> failures_;
    std::string last_cause_;
};

}  // namespace fake

#endif
