#include "soak_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "caller_buffer.h"
#include "soak_calls.h"
#include "soak_model.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool load_card(Control& control, const Card& card) {
    std::string mem = "setmem 0 ", sm = "setsm ", pm = "setpm ";
    char pair[3];
    for (uint8_t b : card.memory) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        mem += pair;
    }
    for (uint8_t b : card.security) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        sm += pair;
    }
    for (uint8_t bit : card.protection) pm += bit ? '1' : '0';
    return control.command("card insert 4442") && control.command(mem) && control.command(sm) && control.command(pm);
}

namespace {

struct Tally {
    uint32_t injected[FAULT_KINDS] = {};
    uint32_t calls = 0;
    uint32_t faulted_calls = 0;
    uint32_t wrong_results = 0;
    uint32_t bad_waits = 0;
    uint32_t guard_violations = 0;
    uint32_t card_changes = 0;
    uint32_t session_mismatches = 0;
    uint32_t recoveries = 0;
    uint32_t failed_recoveries = 0;
    uint32_t control_failures = 0;
    uint32_t calls_with_problems = 0;
};

Bytes parse_hex_line(const std::string& line) {
    Bytes bytes;
    std::istringstream words(line);
    std::string word;
    while (words >> word) bytes.push_back(static_cast<uint8_t>(std::strtoul(word.c_str(), nullptr, 16)));
    return bytes;
}

// The card and session as the simulator holds them.
bool read_card(Control& control, Card& card) {
    std::vector<std::string> mem, sm, pm, state;
    if (!control.command("mem 0 256", &mem) || !control.command("sm", &sm) || !control.command("pm", &pm) ||
        !control.command("card state", &state) || mem.empty() || sm.empty() || pm.empty() || state.empty())
        return false;
    const Bytes memory = parse_hex_line(mem[0]), security = parse_hex_line(sm[0]);
    if (memory.size() != 256 || security.size() != 4 || pm[0].size() != 32) return false;
    std::copy(memory.begin(), memory.end(), card.memory.begin());
    std::copy(security.begin(), security.end(), card.security.begin());
    for (size_t i = 0; i < 32; ++i) card.protection[i] = pm[0][i] == '1' ? 1 : 0;
    const std::string& s = state[0];
    card.powered = s.find("power=on") != std::string::npos;
    card.unlocked = s.find("unlocked=yes") != std::string::npos;
    const size_t selected = s.find("selected=");
    card.selected = s.compare(selected + 9, 4, "auto") == 0 ? -1 : std::atoi(s.c_str() + selected + 9);
    return true;
}

bool same_session(const Card& a, const Card& b) {
    return a.powered == b.powered && a.unlocked == b.unlocked && a.selected == b.selected;
}

Fault pick_fault(std::mt19937& random, bool late_bytes_allowed) {
    for (;;) {
        Fault f;
        f.kind = static_cast<FaultKind>(1 + random() % (FAULT_KINDS - 1));
        if (f.leaves_late_bytes() && !late_bytes_allowed) continue;
        auto between = [&](uint32_t low, uint32_t high) { return low + random() % (high - low + 1); };
        switch (f.kind) {
        case FaultKind::cut: f.arg = between(1, 3); break;
        case FaultKind::junk: f.arg = between(0, 255); break;
        case FaultKind::delay_short: f.arg = between(900, 960); break;
        case FaultKind::delay_long: f.arg = between(1040, 1100); break;
        case FaultKind::gap_short: f.arg = between(50, 80); break;
        case FaultKind::gap_long: f.arg = between(120, 150); break;
        case FaultKind::refusal: f.arg = between(1, 255); break;
        default: break;
        }
        if (f.kind == FaultKind::junk && f.arg == tavrix::FRAME_LEAD) f.arg = 0x7E;
        return f;
    }
}

// Waits until the simulator has sent every reply of the call's requests, so
// that nothing of a late reply is still on its way when the next call starts.
bool settle(Control& control, bool one_reply_lost) {
    const double give_up = now_ms() + 8000;
    while (now_ms() < give_up) {
        std::vector<std::string> lines;
        if (!control.command("frames", &lines)) return false;
        int requests = 0, replies = 0;
        for (const std::string& l : lines) {
            if (l[0] == 'H') ++requests;
            if (l[0] == 'R') ++replies;
        }
        if (replies >= requests - (one_reply_lost ? 1 : 0)) {
            sleep_ms(20);
            return true;
        }
        sleep_ms(20);
    }
    return false;
}

void print_table(const Tally& t, const Options& o) {
    std::printf("\nsoak: %u calls, faults in %u of them (%u%% asked, seed %u)\n", t.calls, t.faulted_calls,
                o.fault_percent, o.seed);
    std::printf("  %-28s %8s\n", "fault injected", "count");
    for (int k = 1; k < FAULT_KINDS; ++k) std::printf("  %-28s %8u\n", fault_name(static_cast<FaultKind>(k)), t.injected[k]);
    std::printf("  %-28s %8u\n", "calls", t.calls);
    std::printf("  %-28s %8u\n", "wrong results", t.wrong_results);
    std::printf("  %-28s %8u\n", "waits outside the deadlines", t.bad_waits);
    std::printf("  %-28s %8u\n", "guard-byte violations", t.guard_violations);
    std::printf("  %-28s %8u\n", "card changes", t.card_changes);
    std::printf("  %-28s %8u\n", "reader session mismatches", t.session_mismatches);
    std::printf("  %-28s %5u of %u\n", "calls right after a fault", t.recoveries - t.failed_recoveries, t.recoveries);
    if (t.control_failures) std::printf("  %-28s %8u\n", "control channel failures", t.control_failures);
}

}  // namespace

int run_soak(const Options& o, Control& control) {
    Tally t;
    Card model;
    const GuestCard guest = make_guest_card(model);
    if (!load_card(control, model) || init_com(o.port_index) != RC_OK) {
        std::fprintf(stderr, "soak: cannot set up the card or open the port\n");
        return 2;
    }
    std::mt19937 random(o.seed);
    bool previous_faulted = false;

    for (uint32_t i = 0; i < o.calls; ++i) {
        Call call = next_call(random, model, guest);

        // The call's exchanges without a fault, then with one.
        Card plain = model;
        Session dry(plain, Fault{}, -1);
        call.expect(dry);
        Fault fault;
        int fault_at = -1;
        if (dry.count() > 0 && random() % 100 < o.fault_percent) {
            fault_at = static_cast<int>(random() % static_cast<uint32_t>(dry.count()));
            // A late reply must not reach a later exchange of the same call
            // whose answer counts: only the last exchange, or one whose
            // failure ends the call, may leave bytes behind.
            Card probe = model;
            Session look(probe, Fault{FaultKind::silent, 0}, fault_at);
            call.expect(look);
            fault = pick_fault(random, look.count() == fault_at + 1 || fault_at == dry.count() - 1);
        }
        Card expected_card = model;
        Session session(expected_card, fault, fault_at);
        const Expected expected = call.expect(session);

        bool control_ok = true;
        if (fault_at >= 0) {
            control_ok = control.command("clear");
            for (int k = 0; k < fault_at && control_ok; ++k) control_ok = control.command("fault delay:0");
            control_ok = control_ok && control.command("fault " + fault.control_text());
            ++t.injected[static_cast<int>(fault.kind)];
            ++t.faulted_calls;
        }

        CallerBuffer buffer(call.buffer_size);
        for (size_t b = 0; b < call.given.size() && b < call.buffer_size; ++b) buffer.data()[b] = call.given[b];
        Bytes after(call.given);
        if (after.size() < expected.written.size()) after.resize(expected.written.size());
        std::copy(expected.written.begin(), expected.written.end(), after.begin());

        const double start = now_ms();
        const int32_t result = call.run(buffer.data());
        const double elapsed = now_ms() - start;
        ++t.calls;

        if (fault_at >= 0) {
            control_ok = control_ok && settle(control, fault.kind == FaultKind::silent);
            control_ok = control_ok && control.command("fault none");
        }
        std::string problems;
        if (result != expected.result) {
            ++t.wrong_results;
            problems += " result " + std::to_string(result) + " expected " + std::to_string(expected.result);
        }
        const double allowed = session.allowed_wait_ms() + o.margin_ms + 3.0 * session.count();
        const double required = session.required_wait_ms();
        if (elapsed > allowed || elapsed + 2 < required) {
            ++t.bad_waits;
            char text[96];
            std::snprintf(text, sizeof text, " waited %.1f ms, allowed %.0f to %.0f", elapsed, required, allowed);
            problems += text;
        }
        if (buffer.all() != buffer.holding(after)) {
            ++t.guard_violations;
            problems += " buffer or guard bytes wrong";
        }
        Card actual;
        if (!control_ok || !read_card(control, actual)) {
            ++t.control_failures;
            problems += " control channel failed";
            actual = expected_card;
        }
        if (!(actual == expected_card)) {
            ++t.card_changes;
            problems += " card differs from the expected";
        }
        if (!same_session(actual, expected_card)) {
            ++t.session_mismatches;
            problems += " reader session differs";
        }
        if (!problems.empty()) ++t.calls_with_problems;
        if (previous_faulted) {
            ++t.recoveries;
            if (!problems.empty()) ++t.failed_recoveries;
        }
        if (!problems.empty() || o.verbose) {
            std::printf("call %u %s fault %s at exchange %d of %d:%s\n", i, call.name.c_str(),
                        fault_at >= 0 ? fault.control_text().c_str() : "none", fault_at, dry.count(),
                        problems.empty() ? " ok" : problems.c_str());
        }
        model = actual;  // go on from what the card really holds
        previous_faulted = fault_at >= 0;
        if (o.calls >= 10 && (i + 1) % (o.calls / 10) == 0) {
            std::fprintf(stderr, "soak: %u of %u calls\n", i + 1, o.calls);
        }
    }
    close_com();
    print_table(t, o);
    std::printf("soak: %u passed, %u failed\n", t.calls - t.calls_with_problems, t.calls_with_problems);
    return t.calls_with_problems == 0 ? 0 : 1;
}

}  // namespace soak
