#include "faults.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "hex.h"
#include "reader.h"

namespace tavrix::sim {

namespace {

// Longest delay or gap a fault may ask for: a minute is already far past
// every deadline of the host.
constexpr uint32_t MAX_WAIT_MS = 60000;

bool parse_one(const std::string& item, FaultSet& faults, std::string& error) {
    const size_t colon = item.find(':');
    const std::string kind = item.substr(0, colon);
    const bool has_arg = colon != std::string::npos;
    const std::string arg = has_arg ? item.substr(colon + 1) : "";
    auto flag = [&](bool& field) {
        if (has_arg) {
            error = kind + " takes no argument";
            return false;
        }
        field = true;
        return true;
    };
    auto number = [&](uint32_t max) -> std::optional<uint32_t> {
        auto value = parse_number(arg, max);
        if (!value) error = kind + " needs a number from 0 to " + std::to_string(max);
        return value;
    };
    if (kind == "silent") return flag(faults.silent);
    if (kind == "badcheck") return flag(faults.badcheck);
    if (kind == "badlead") return flag(faults.badlead);
    if (kind == "status2") return flag(faults.status2);
    if (kind == "dup") return flag(faults.dup);
    if (kind == "extra") {
        // A stale acknowledgement by default: the frame most easily taken
        // for the next reply.
        auto b = has_arg ? number(255) : std::optional<uint32_t>(0);
        if (b) faults.extra = static_cast<uint8_t>(*b);
        return b.has_value();
    }
    if (kind == "cut") {
        auto k = number(1024);
        if (k) faults.cut = *k;
        return k.has_value();
    }
    if (kind == "delay" || kind == "gap") {
        auto ms = number(MAX_WAIT_MS);
        if (ms) (kind == "delay" ? faults.delay_ms : faults.gap_ms) = *ms;
        return ms.has_value();
    }
    if (kind == "result") {
        auto b = number(255);
        if (b) faults.result = static_cast<uint8_t>(*b);
        return b.has_value();
    }
    if (kind == "junk") {
        auto bytes = parse_hex(arg);
        if (!bytes || bytes->empty()) {
            error = "junk needs hex bytes, e.g. junk:FF00";
            return false;
        }
        faults.junk.insert(faults.junk.end(), bytes->begin(), bytes->end());
        return true;
    }
    error = "unknown fault kind '" + kind + "'";
    return false;
}

}  // namespace

bool FaultSet::empty() const {
    return !silent && !badcheck && !badlead && !status2 && !dup && !extra && !cut && junk.empty() &&
           delay_ms == 0 && gap_ms == 0 && !result;
}

void FaultSet::merge(const FaultSet& other) {
    silent = silent || other.silent;
    badcheck = badcheck || other.badcheck;
    badlead = badlead || other.badlead;
    status2 = status2 || other.status2;
    dup = dup || other.dup;
    if (other.extra) extra = other.extra;
    if (other.cut) cut = other.cut;
    junk.insert(junk.end(), other.junk.begin(), other.junk.end());
    delay_ms += other.delay_ms;
    gap_ms += other.gap_ms;
    if (other.result) result = other.result;
}

void FaultSet::switch_off(const std::string& kind) {
    if (kind == "silent") silent = false;
    if (kind == "badcheck") badcheck = false;
    if (kind == "badlead") badlead = false;
    if (kind == "status2") status2 = false;
    if (kind == "dup") dup = false;
    if (kind == "extra") extra.reset();
    if (kind == "cut") cut.reset();
    if (kind == "junk") junk.clear();
    if (kind == "delay") delay_ms = 0;
    if (kind == "gap") gap_ms = 0;
    if (kind == "result") result.reset();
}

std::string FaultSet::describe() const {
    std::vector<std::string> parts;
    if (silent) parts.push_back("silent");
    if (result) parts.push_back("result:0x" + hex_packed({*result}));
    if (status2) parts.push_back("status2");
    if (badcheck) parts.push_back("badcheck");
    if (badlead) parts.push_back("badlead");
    if (dup) parts.push_back("dup");
    if (extra) parts.push_back("extra:0x" + hex_packed({*extra}));
    if (cut) parts.push_back("cut:" + std::to_string(*cut));
    if (!junk.empty()) parts.push_back("junk:" + hex_packed(junk));
    if (delay_ms) parts.push_back("delay:" + std::to_string(delay_ms));
    if (gap_ms) parts.push_back("gap:" + std::to_string(gap_ms));
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ",") + p;
    return text;
}

// All or nothing: the set is built locally, so a bad item also discards the good ones before it.
// An empty item between two commas is an unknown kind, while a comma at the very end adds no item.
std::optional<FaultSet> parse_faults(const std::string& faults_text, std::string& error) {
    // "pass": a request that is answered as it is, to count requests with.
    if (faults_text == "pass") return FaultSet{};
    FaultSet faults;
    std::istringstream items(faults_text);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        if (item == "pass") {
            error = "pass stands alone";
            return std::nullopt;
        }
        if (!parse_one(item, faults, error)) return std::nullopt;
        any = true;
    }
    // Empty text gives no item at all; a set without faults has to be asked for with "pass".
    if (!any) {
        error = "no fault given";
        return std::nullopt;
    }
    return faults;
}

std::optional<std::vector<std::string>> parse_fault_kinds(const std::string& kinds_text,
                                                          std::string& error) {
    static const char* const KINDS[] = {"silent", "badcheck", "badlead", "status2", "dup", "extra",
                                        "cut",    "junk",     "delay",   "gap",     "result"};
    std::vector<std::string> kinds;
    std::istringstream items(kinds_text);
    for (std::string item; std::getline(items, item, ',');) {
        const std::string kind = item.substr(0, item.find(':'));
        if (std::find(std::begin(KINDS), std::end(KINDS), kind) == std::end(KINDS)) {
            error = "unknown fault kind '" + kind + "'";
            return std::nullopt;
        }
        kinds.push_back(kind);
    }
    if (kinds.empty()) {
        error = "no fault given";
        return std::nullopt;
    }
    return kinds;
}

Bytes frames_ahead(const FaultSet& faults, const Bytes& previous) {
    Bytes ahead;
    if (faults.dup) ahead = previous;
    if (faults.extra) {
        const Bytes frame = result_reply(*faults.extra);
        ahead.insert(ahead.end(), frame.begin(), frame.end());
    }
    return ahead;
}

// The status byte changes with its check byte, so that status2 is a clean
// status fault; badcheck then spoils the check byte on its own. The frames
// ahead stay whole: they stand for replies that came through intact.
Bytes mangle_reply(const Bytes& reply, const FaultSet& faults, const Bytes& previous) {
    if (faults.silent) return {};
    Bytes bytes = reply;
    if (faults.status2 && bytes.size() >= 3) {
        bytes.back() = static_cast<uint8_t>(bytes.back() + bytes[1] - 2);
        bytes[1] = 2;
    }
    if (faults.badcheck && !bytes.empty()) bytes.back() = static_cast<uint8_t>(bytes.back() + 1);
    if (faults.badlead && !bytes.empty()) bytes[0] = 0x81;
    if (faults.cut && *faults.cut < bytes.size()) bytes.resize(*faults.cut);
    bytes.insert(bytes.begin(), faults.junk.begin(), faults.junk.end());
    const Bytes ahead = frames_ahead(faults, previous);
    bytes.insert(bytes.begin(), ahead.begin(), ahead.end());
    return bytes;
}

// Reseeding restarts the random sequence. The same seed and the same requests repeat the same
// faults only with the same standard library, since the distributions are not fixed by the
// standard.
void FaultPlan::set_random(unsigned percent, uint32_t seed) {
    percent_ = percent;
    rng_.seed(seed);
}

void FaultPlan::aim(uint8_t command, uint32_t nth, const FaultSet& faults) {
    aimed_.push_back({command, nth, faults});
}

void FaultPlan::clear_queue() {
    queue_.clear();
    aimed_.clear();
}

FaultSet FaultPlan::next(uint8_t command) {
    FaultSet faults = persistent_;
    // One queued set is used up per request, whatever its command, so a queued empty set holds the
    // next one back by one request.
    if (!queue_.empty()) {
        faults.merge(queue_.front());
        queue_.pop_front();
    }
    for (auto it = aimed_.begin(); it != aimed_.end();) {
        // The order of the tests matters: remaining counts down only when the command matches.
        // Aimed with nth 2, the first match leaves 1, and the second reaches 0, applies the set
        // and erases it. erase returns the following entry, so that branch must not advance it
        // again.
        if (it->command == command && --it->remaining == 0) {
            faults.merge(it->faults);
            it = aimed_.erase(it);
        } else {
            ++it;
        }
    }
    // Draws 0 to 99, so a percent of 30 hits on 0 to 29. At 0 percent nothing is drawn and the
    // engine does not move.
    if (percent_ > 0 && std::uniform_int_distribution<unsigned>(0, 99)(rng_) < percent_)
        faults.merge(random_fault());
    return faults;
}

// One fault of a random kind, with arguments a host can meet in the field:
// waits around and beyond its deadlines, short cuts, a little line noise, a
// stale or repeated reply.
FaultSet FaultPlan::random_fault() {
    auto pick = [this](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(rng_);
    };
    FaultSet f;
    switch (pick(0, 10)) {
    case 0: f.silent = true; break;
    case 1: f.badcheck = true; break;
    case 2: f.badlead = true; break;
    case 3: f.status2 = true; break;
    case 4: f.cut = pick(1, 3); break;
    case 5:
        for (uint32_t n = pick(1, 4); n > 0; --n) f.junk.push_back(static_cast<uint8_t>(pick(0, 255)));
        break;
    case 6: f.delay_ms = pick(50, 1200); break;
    case 7: f.gap_ms = pick(20, 150); break;
    case 8: f.extra = static_cast<uint8_t>(pick(0, 1) ? 0 : pick(1, 255)); break;
    case 9: f.dup = true; break;
    default: f.result = static_cast<uint8_t>(pick(1, 255)); break;
    }
    return f;
}

}  // namespace tavrix::sim
