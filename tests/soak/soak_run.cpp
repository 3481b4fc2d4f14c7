#include "soak_run.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "caller_buffer.h"
#include "soak_calls.h"
#include "soak_episode.h"
#include "soak_judge.h"
#include "soak_model.h"
#include "soak_traffic.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace soak {

double now_ms() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set, so the difference of two readings
    // is a true wait. The double keeps the fractions of a millisecond.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool load_card(Control& control, const Card& card) {
    std::string mem = "setmem 0 ", sm = "setsm ", pm = "setpm ";
    char pair[3];
    for (uint8_t b : card.memory) {
        // Two digits a byte with no space between them: 0A and FF at the start give "setmem 0
        // 0AFF".
        std::snprintf(pair, sizeof pair, "%02X", b);
        mem += pair;
    }
    for (uint8_t b : card.security) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        sm += pair;
    }
    for (uint8_t bit : card.protection) pm += bit ? '1' : '0';
    // The card goes in before its contents are set. The first command that fails ends the chain,
    // and the rest are not sent.
    return control.command("card insert 4442") && control.command(mem) && control.command(sm) && control.command(pm);
}

namespace {

struct Tally {
    uint32_t injected[FAULT_KINDS] = {};
    // By the fault a call's trouble is laid to: its own, the one that left
    // its line unsure, or the one whose episode it belongs to.
    uint32_t wrong_by_kind[FAULT_KINDS] = {};
    uint32_t problems_by_kind[FAULT_KINDS] = {};
    uint32_t judged_by_results = 0;
    uint32_t settling_echoes = 0;
    uint32_t failed_settling_echoes = 0;
    uint32_t calls = 0;
    uint32_t faulted_calls = 0;
    uint32_t wrong_results = 0;
    uint32_t bad_waits = 0;
    uint32_t guard_violations = 0;
    uint32_t card_changes = 0;
    uint32_t session_mismatches = 0;
    uint32_t request_mismatches = 0;
    uint32_t ruled_out_resyncs = 0;
    uint32_t recoveries = 0;  // calls made at once after a faulted one
    uint32_t failed_recoveries = 0;
    uint32_t unsure_starts = 0;
    uint32_t resyncs = 0;
    uint32_t failed_resyncs = 0;
    uint32_t open_resyncs = 0;
    // Goes up by one for a call however many of its resyncs failed, while failed_resyncs adds them
    // all up.
    uint32_t calls_with_failed_resync = 0;
    uint32_t control_failures = 0;
    uint32_t calls_with_problems = 0;
};

// A fault of a random kind, or of the kind given, with random arguments.
Fault pick_fault(std::mt19937& random, FaultKind kind = FaultKind::none) {
    Fault f;
    f.kind = kind != FaultKind::none ? kind : static_cast<FaultKind>(1 + random() % (FAULT_KINDS - 1));
    auto between = [&](uint32_t low, uint32_t high) { return low + random() % (high - low + 1); };
    switch (f.kind) {
    case FaultKind::cut: f.arg = between(1, 3); break;
    case FaultKind::junk: f.arg = between(0, 255); break;
    case FaultKind::delay_short: f.arg = between(900, 960); break;
    case FaultKind::delay_long: f.arg = between(1040, 1100); break;
    // Past the 1000 ms the library waits and the 1000 ms a resync waits
    // for a byte, with room for the time between the two.
    case FaultKind::delay_silent: f.arg = between(2300, 2600); break;
    case FaultKind::gap_short: f.arg = between(50, 80); break;
    case FaultKind::gap_long: f.arg = between(120, 150); break;
    case FaultKind::refusal: f.arg = between(1, 255); break;
    case FaultKind::extra_refusal: f.arg = between(1, 255); break;
    case FaultKind::frame_data: f.arg = between(1040, 1100); break;
    default: break;
    }
    // The bytes behind a whole frame (one ahead of the reply, or one inside
    // a late reply's data) trail as from a slow adapter: each later than the
    // host's next request, yet all well within the quiet of a USB adapter's
    // 16 ms latency timer.
    if (judged_by_results(f.kind)) f.gap_ms = between(3, 12);
    if (f.kind == FaultKind::junk && f.arg == tavrix::FRAME_LEAD) f.arg = 0x7E;
    return f;
}

// A call played against the model under one plan of resync outcomes.
struct Played {
    // The card and the line as the model leaves them after the call, not as it found them.
    Card card;
    Line line;
    Expected expected;
    double allowed_ms = 0;
    double required_ms = 0;
    int resyncs = 0;
    int failed_resyncs = 0;
    int open_resyncs = 0;
    std::vector<Request> requests;
    // Empty when the timing rules out none of the resyncs; otherwise text for the problem line.
    std::string impossible;
};

// Works on copies of the card and the line, so play_as_seen can play one call several times from
// the same start.
Played play(const Call& call, const Card& card, const Line& line, const Fault& fault, int fault_at, Slack slack,
            int resync_failures) {
    Played p;
    p.card = card;
    p.line = line;
    Session s(p.card, p.line, fault, fault_at, slack, resync_failures);
    // Fills the session as it goes, so the times, counts and requests below have to be read after
    // it.
    p.expected = call.expect(s);
    p.allowed_ms = s.allowed_ms();
    p.required_ms = s.required_ms();
    p.resyncs = s.resyncs();
    p.failed_resyncs = s.failed_resyncs();
    p.open_resyncs = s.open_resyncs();
    p.requests = s.requests();
    p.impossible = s.impossible();
    return p;
}

// The plan whose requests the reader saw: the first k resyncs fail and the
// rest succeed, for the smallest k that fits. When none fits, the plan in
// which every resync succeeds, and matched is false.
Played play_as_seen(const Call& call, const Card& card, const Line& line, const Fault& fault, int fault_at,
                    Slack slack, const std::vector<SeenFrame>& seen, bool& matched) {
    Played all_succeed;
    for (int k = 0;; ++k) {
        Played p = play(call, card, line, fault, fault_at, slack, k);
        matched = requests_match(p.requests, seen);
        if (matched) return p;
        if (k == 0) all_succeed = p;
        // Once k reaches the number of resyncs met, all of them have failed and a larger k would
        // change nothing. A call without resyncs stops after one play; one that meets two under
        // each plan is tried with k of 0, 1 and 2.
        if (k >= p.resyncs) return all_succeed;
    }
}

void print_table(const Tally& t, const Options& o) {
    std::printf("\nsoak: %u calls, faults in %u of them (%u%% asked, seed %u)\n", t.calls, t.faulted_calls,
                o.fault_percent, o.seed);
    std::printf("  %-30s %8s %8s %8s\n", "fault injected", "count", "wrong", "findings");
    for (int k = 0; k < FAULT_KINDS; ++k)
        std::printf("  %-30s %8s %8u %8u\n", k == 0 ? "(none)" : fault_name(static_cast<FaultKind>(k)),
                    k == 0 ? "-" : std::to_string(t.injected[k]).c_str(), t.wrong_by_kind[k], t.problems_by_kind[k]);
    std::printf("  %-30s %8u\n", "calls", t.calls);
    std::printf("  %-30s %8u\n", "calls judged by results alone", t.judged_by_results);
    std::printf("  %-30s %5u of %u\n", "settling echoes answered", t.settling_echoes - t.failed_settling_echoes,
                t.settling_echoes);
    std::printf("  %-30s %8u\n", "wrong results", t.wrong_results);
    std::printf("  %-30s %8u\n", "waits outside the deadlines", t.bad_waits);
    std::printf("  %-30s %8u\n", "guard-byte violations", t.guard_violations);
    std::printf("  %-30s %8u\n", "card changes", t.card_changes);
    std::printf("  %-30s %8u\n", "reader session mismatches", t.session_mismatches);
    std::printf("  %-30s %8u\n", "requests unlike the model", t.request_mismatches);
    std::printf("  %-30s %8u\n", "resyncs the timing rules out", t.ruled_out_resyncs);
    std::printf("  %-30s %5u of %u\n", "calls right after a fault", t.recoveries - t.failed_recoveries, t.recoveries);
    std::printf("  %-30s %8u\n", "calls begun on an unsure line", t.unsure_starts);
    std::printf("  %-30s %8u\n", "resyncs", t.resyncs);
    std::printf("  %-30s %8u\n", "resyncs that failed", t.failed_resyncs);
    std::printf("  %-30s %8u\n", "calls with a failed resync", t.calls_with_failed_resync);
    std::printf("  %-30s %8u\n", "resyncs left open by timing", t.open_resyncs);
    if (t.control_failures) std::printf("  %-30s %8u\n", "control channel failures", t.control_failures);
}

// An episode: the faulted call, these reads at once behind it, then, after
// the checks, calls of the mix.
constexpr int READS_AT_ONCE = 2;
constexpr int EPISODE_FOLLOW_UPS = 1;
// How long after the reads at once the last byte of the episode may still
// come: a frame data fault's late reply (1100 ms, then 40 gaps of up to
// 12 ms), or the 40 gapped bytes behind a frame ahead.
constexpr double FRAME_DATA_QUIET_MS = 1700;
constexpr double FRAME_AHEAD_QUIET_MS = 700;
constexpr int SETTLING_TRIES = 3;

// The line after an episode: once the last late byte can have come, an
// echo answered in full leaves it sure with that echo's value.
bool settle(Control& control, std::mt19937& random, double quiet_at, Line& line, Tally& t) {
    const double wait = quiet_at - now_ms();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
    for (int attempt = 0; attempt < SETTLING_TRIES; ++attempt) {
        const uint8_t value = static_cast<uint8_t>(random());
        ++t.settling_echoes;
        if (chkcom(value) == RC_OK) {
            line = Line{};
            line.last_echo = value;
            return control.command("clear");
        }
        ++t.failed_settling_echoes;
    }
    return false;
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
    const Slack slack{static_cast<double>(o.margin_ms), 3.0};
    Line line;  // as a fresh load of the library has it
    double line_from = now_ms();  // the call start the line's windows count from
    bool previous_faulted = false;
    FaultKind last_fault = FaultKind::none;  // the latest fault the model played
    // An episode: a fault judged by results, the calls after it that the
    // model cannot follow either, until the line settles.
    FaultKind episode = FaultKind::none;
    int episode_calls_left = 0;
    double episode_quiet_at = 0;
    bool frame_data_due = false;  // drawn for a call without a read to carry it

    // The words and counts of a call judged by its results.
    auto report = [&](uint32_t index, const Call& call, const std::string& fault_text, int fault_at,
                      const Verdict& v, bool control_ok, FaultKind blame, const char* role) {
        ++t.judged_by_results;
        t.wrong_results += v.wrong_result;
        t.guard_violations += v.guard_violation;
        t.card_changes += v.card_change;
        std::string problems = v.problems;
        if (!control_ok) problems += " control channel failed";
        if (!problems.empty()) {
            ++t.calls_with_problems;
            ++t.problems_by_kind[static_cast<int>(blame)];
            t.wrong_by_kind[static_cast<int>(blame)] += v.wrong_result;
        }
        if (!problems.empty() || o.verbose)
            std::printf("call %u %s fault %s at exchange %d, judged by results (%s):%s\n", index, call.name.c_str(),
                        fault_text.c_str(), fault_at, role, problems.empty() ? " ok" : problems.c_str());
    };

    for (uint32_t i = 0; i < o.calls; ++i) {
        const bool in_episode = episode_calls_left > 0;
        Call call = next_call(random, model, guest);

        // Only a call on a sure line gets a fault: on an unsure one the
        // number of resync echoes before each request is not known ahead,
        // and each of them would take a fault queued for the call.
        Fault fault;
        int fault_at = -1;
        bool control_ok = true;
        if (!line.unsure && !in_episode) {
            Card plain = model;
            Line quiet = line;
            Session dry(plain, quiet, Fault{}, -1);
            call.expect(dry);
            const std::vector<int> targets = frame_data_targets(dry);
            if (frame_data_due && !targets.empty()) {
                fault = pick_fault(random, FaultKind::frame_data);
                frame_data_due = false;
            } else if (dry.count() > 0 && random() % 100 < o.fault_percent) {
                fault_at = static_cast<int>(random() % static_cast<uint32_t>(dry.count()));
                fault = pick_fault(random);
            }
            if (fault.kind == FaultKind::dup) {
                const std::vector<int> repeats = dup_targets(dry);
                if (repeats.empty()) fault = pick_fault(random, FaultKind::extra);  // no repeat to give away
                else fault_at = repeats[random() % repeats.size()];
            }
            if (fault.kind == FaultKind::frame_data) {
                if (targets.empty()) {
                    // No read to carry the frames: the next call that has one.
                    frame_data_due = true;
                    fault = Fault{};
                    fault_at = -1;
                } else {
                    fault_at = targets[random() % targets.size()];
                    const Exchange& read = dry.exchanges()[static_cast<size_t>(fault_at)];
                    control_ok = plant(control, model, static_cast<uint32_t>(read.address),
                                       frames_in_data(static_cast<uint8_t>(line.last_echo + 1), random() % 2 == 1));
                }
            }
        }
        const bool by_results = in_episode || judged_by_results(fault.kind);

        control_ok = control_ok && control.command("clear");
        if (fault_at >= 0) {
            control_ok = control_ok &&
                         control.command("fault " + fault.control_text() + " after:" + std::to_string(fault_at));
            ++t.injected[static_cast<int>(fault.kind)];
            ++t.faulted_calls;
        }

        CallerBuffer buffer(call.buffer_size);
        for (size_t b = 0; b < call.given.size() && b < call.buffer_size; ++b) buffer.data()[b] = call.given[b];

        // No pause before the call: a late reply of the call before may
        // still be coming, as it would for a host that calls again at once.
        const double start = now_ms();
        const int32_t result = call.run(buffer.data());
        const double elapsed = now_ms() - start;
        ++t.calls;

        // Behind a fault judged by results the reads go at once; the queue
        // is emptied after them.
        if (fault_at >= 0 && !by_results) control_ok = control_ok && control.command("fault none");
        FaultKind blame = fault_at >= 0 ? fault.kind : line.unsure ? last_fault : FaultKind::none;
        if (by_results) {
            struct FollowUp {
                Call call;
                CallerBuffer buffer;
                int32_t result;
            };
            std::vector<FollowUp> reads;
            if (!in_episode) {
                // Reads at once, as a host goes on at once after a failure:
                // the calls most easily handed a reply that is not their own.
                for (int r = 0; r < READS_AT_ONCE; ++r) {
                    Call next = follow_up_read(random);
                    CallerBuffer next_buffer(next.buffer_size);
                    for (size_t b = 0; b < next.given.size(); ++b) next_buffer.data()[b] = next.given[b];
                    const int32_t next_result = next.run(next_buffer.data());
                    reads.push_back({next, next_buffer, next_result});
                    ++t.calls;
                }
                control_ok = control_ok && control.command("fault none");
                episode = fault.kind;
                episode_calls_left = EPISODE_FOLLOW_UPS;
                episode_quiet_at = now_ms() + (fault.kind == FaultKind::frame_data ? FRAME_DATA_QUIET_MS
                                                                                   : FRAME_AHEAD_QUIET_MS);
            } else {
                --episode_calls_left;
            }
            Card actual;
            if (!control_ok || !read_card(control, actual)) {
                ++t.control_failures;
                control_ok = false;
                actual = model;
            }
            const std::string fault_text = fault_at >= 0 ? fault.control_text() : "none";
            const Played clean = play(call, model, Line{}, Fault{}, -1, slack, 0);
            report(i, call, fault_text, fault_at,
                   judge_by_results(result, clean.expected, clean.card, model, actual, buffer, call.given), control_ok,
                   episode, in_episode ? "a call of the mix after the reads" : "faulted");
            for (const FollowUp& r : reads) {
                // A read changes nothing: the card after them all is the card each read.
                const Played read_clean = play(r.call, actual, Line{}, Fault{}, -1, slack, 0);
                report(++i, r.call, "none", -1,
                       judge_by_results(r.result, read_clean.expected, read_clean.card, actual, actual, r.buffer,
                                        r.call.given),
                       control_ok, episode, "read at once behind the fault");
            }
            model = actual;
            previous_faulted = false;
            if (episode_calls_left == 0) {
                if (!settle(control, random, episode_quiet_at, line, t)) {
                    std::fprintf(stderr, "soak: the line does not settle after call %u\n", i);
                    ++t.calls_with_problems;
                    break;
                }
                line_from = now_ms();
            }
            continue;
        }
        std::vector<SeenFrame> seen;
        control_ok = control_ok && read_requests(control, seen);
        line.shift(start - line_from);
        line_from = start;
        bool matched = false;
        const Played p = play_as_seen(call, model, line, fault, fault_at, slack, seen, matched);

        std::string problems;
        if (control_ok && !matched) {
            ++t.request_mismatches;
            problems += " reader saw " + describe(seen) + ", expected " + describe(p.requests);
        }
        if (!p.impossible.empty()) {
            ++t.ruled_out_resyncs;
            problems += p.impossible;
        }
        if (result != p.expected.result) {
            ++t.wrong_results;
            problems += " result " + std::to_string(result) + " expected " + std::to_string(p.expected.result);
        }
        if (elapsed > p.allowed_ms || elapsed + 2 < p.required_ms) {
            ++t.bad_waits;
            char text[96];
            std::snprintf(text, sizeof text, " waited %.1f ms, allowed %.0f to %.0f", elapsed, p.required_ms,
                          p.allowed_ms);
            problems += text;
        }
        Bytes after(call.given);
        if (after.size() < p.expected.written.size()) after.resize(p.expected.written.size());
        std::copy(p.expected.written.begin(), p.expected.written.end(), after.begin());
        if (buffer.all() != buffer.holding(after)) {
            ++t.guard_violations;
            problems += " buffer or guard bytes wrong";
        }
        Card actual;
        if (!control_ok || !read_card(control, actual)) {
            ++t.control_failures;
            problems += " control channel failed";
            actual = p.card;
        }
        if (!(actual == p.card)) {
            ++t.card_changes;
            problems += " card differs from the expected";
        }
        if (!same_session(actual, p.card)) {
            ++t.session_mismatches;
            problems += " reader session differs";
        }
        if (result != p.expected.result) ++t.wrong_by_kind[static_cast<int>(blame)];
        if (!problems.empty()) {
            ++t.calls_with_problems;
            ++t.problems_by_kind[static_cast<int>(blame)];
        }
        if (fault_at >= 0) last_fault = fault.kind;
        if (previous_faulted) {
            ++t.recoveries;
            if (!problems.empty()) ++t.failed_recoveries;
        }
        if (line.unsure) ++t.unsure_starts;
        t.resyncs += static_cast<uint32_t>(p.resyncs);
        t.failed_resyncs += static_cast<uint32_t>(p.failed_resyncs);
        t.open_resyncs += static_cast<uint32_t>(p.open_resyncs);
        if (p.failed_resyncs > 0) ++t.calls_with_failed_resync;
        if (!problems.empty() || o.verbose) {
            std::printf("call %u %s fault %s at exchange %d, %d resyncs (%d failed):%s\n", i, call.name.c_str(),
                        fault_at >= 0 ? fault.control_text().c_str() : "none", fault_at, p.resyncs,
                        p.failed_resyncs, problems.empty() ? " ok" : problems.c_str());
        }
        model = actual;  // go on from what the card really holds
        line = p.line;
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
