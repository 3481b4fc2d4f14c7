/*
 * Turns the simulator's text answers into frames and a card, and compares them with what the model
 * expects. Frames and requests can also be written out as text, which run_soak puts into its
 * problem lines when the two do not match.
 */
#include "soak_traffic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "hex_bytes.h"
#include "tavrix_protocol.h"

namespace soak {

namespace {

// A line that does not parse becomes no bytes at all, which the size checks in read_card and
// requests_match then turn down.
Bytes parse_hex_line(const std::string& line) { return test_hex::parse(line).value_or(Bytes{}); }

std::string hex_byte(uint8_t b) { return test_hex::pairs(&b, 1, ""); }

}  // namespace

bool read_requests(Control& control, std::vector<SeenFrame>& frames) {
    std::vector<std::string> lines;
    if (!control.command("frames", &lines)) return false;
    frames.clear();
    for (const std::string& l : lines) {
        // The first letter is the direction and the rest is hex. Replies are skipped here, but
        // junk from the host is kept so that it shows up as a mismatch.
        if (l.size() < 2 || l[0] == 'R') continue;
        frames.push_back({l[0], parse_hex_line(l.substr(1))});
    }
    return true;
}

bool read_card(Control& control, Card& card) {
    std::vector<std::string> mem, sm, pm, state;
    if (!control.command("mem 0 256", &mem) || !control.command("sm", &sm) || !control.command("pm", &pm) ||
        !control.command("card state", &state) || mem.empty() || sm.empty() || pm.empty() || state.empty())
        return false;
    const Bytes memory = parse_hex_line(mem[0]), security = parse_hex_line(sm[0]);
    // The sizes are checked before anything is copied into the fixed arrays, so a false return
    // leaves the card untouched.
    if (memory.size() != 256 || security.size() != 4 || pm[0].size() != 32) return false;
    std::copy(memory.begin(), memory.end(), card.memory.begin());
    std::copy(security.begin(), security.end(), card.security.begin());
    for (size_t i = 0; i < 32; ++i) card.protection[i] = pm[0][i] == '1' ? 1 : 0;
    const std::string& s = state[0];
    card.powered = s.find("power=on") != std::string::npos;
    card.unlocked = s.find("unlocked=yes") != std::string::npos;
    const size_t selected = s.find("selected=");
    // The value begins 9 characters on, after the name and the equals sign. "auto" becomes -1; a
    // number is read up to its first non-digit, so later fields do no harm.
    card.selected = s.compare(selected + 9, 4, "auto") == 0 ? -1 : std::atoi(s.c_str() + selected + 9);
    return true;
}

bool same_session(const Card& a, const Card& b) {
    return a.powered == b.powered && a.unlocked == b.unlocked && a.selected == b.selected;
}

bool requests_match(const std::vector<Request>& expected, const std::vector<SeenFrame>& seen) {
    using namespace tavrix;
    // Equal counts let one index serve both lists, and a missing or an extra frame fails at once.
    if (expected.size() != seen.size()) return false;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Bytes& b = seen[i].bytes;
        if (seen[i].direction != 'H' || b.size() < 3 || b[0] != FRAME_LEAD || b[1] != expected[i].command)
            return false;
        // A negative value marks a request that is no echo, for which the command is enough.
        if (expected[i].echo_value < 0) continue;
        Bytes echo{FRAME_LEAD, CMD_ECHO, static_cast<uint8_t>(expected[i].echo_value), 0};
        // The check byte covers the three before it. Comparing whole frames also catches bytes too
        // many.
        echo[3] = frame_check_byte(echo.data(), 3);
        if (b != echo) return false;
    }
    return true;
}

std::string describe(const std::vector<Request>& requests) {
    std::string text;
    for (const Request& r : requests) {
        // The space goes before all but the first, and an empty list gives empty text.
        text += (text.empty() ? "[" : " [") + hex_byte(r.command);
        if (r.echo_value >= 0) text += " " + hex_byte(static_cast<uint8_t>(r.echo_value));
        text += r.resync ? " resync]" : "]";
    }
    return text;
}

std::string describe(const std::vector<SeenFrame>& frames) {
    std::string text;
    for (const SeenFrame& f : frames) {
        text += (text.empty() ? "[" : " [") + std::string(1, f.direction);
        for (uint8_t b : f.bytes) text += " " + hex_byte(b);
        text += "]";
    }
    return text;
}

}  // namespace soak
