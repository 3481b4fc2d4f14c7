/*
 * Turns text lines into actions on the simulator and builds the text answer. Incoming bytes
 * collect in a buffer until a line is complete; the line is split into words and passed on by its
 * first word to the fault, card, guest or memory commands. Those return an error text, empty on
 * success, and put their output in a separate string; the caller joins the two into the final "ok"
 * or "err" answer. Commands act directly on the simulator's reader, card and fault plan, so their
 * effects last from one line to the next.
 */
#include "control.h"

#include <sstream>

#include "card_factory.h"
#include "guest_card_maker.h"
#include "hex.h"
#include "image.h"
#include "trace.h"

namespace tavrix::sim {

namespace {

// Every line ends in "\n" because the text goes out as it stands, with "ok" directly behind it.
constexpr const char* HELP =
    "ping | frames | clear | fault KIND[:ARG][,KIND...] [after:N | on NAME#N] | fault pass\n"
    "fault on KIND[:ARG][,KIND...] | fault off KIND[,KIND...] | fault off all | fault none\n"
    "fault show\n"
    "card insert TYPE | card remove | card state | guest CODE [ENTRY] [SECOND]\n"
    "mem ADDR LEN | setmem ADDR HEX | sm | setsm HEX | pm | setpm BITS\n"
    "save FILE | load FILE | help\n";

std::string two_digits(uint8_t value) { return hex_packed({value}); }

}  // namespace

// Without a card the line still gives type=none, power, selected and beeps, but leaves out the
// fields that have to be asked of a card.
std::string card_state_line(const Reader& reader) {
    const Card* card = reader.card();
    std::ostringstream line;
    line << "type=" << (card ? card->type_name() : "none")
         << " power=" << (reader.powered() ? "on" : "off")
         << " selected=" << (reader.selected() ? std::to_string(*reader.selected()) : "auto");
    if (card) {
        line << " unlocked=" << (card->unlocked() ? "yes" : "no");
        // Cards without an error counter show neither counter nor attempts.
        if (card->error_counter())
            line << " counter=" << two_digits(*card->error_counter())
                 << " attempts=" << card->attempts_left();
        line << " fused=" << (card->fused() ? "yes" : "no");
    }
    line << " beeps=" << reader.beeps();
    return line.str();
}

// A chunk may hold part of a line or several lines. "pi" gives no answer and stays in partial_;
// "ng\nclear\n" then completes ping and runs clear, with both answers appended in that order.
void ControlChannel::receive(const char* bytes, size_t count, Micros now, std::string& reply) {
    partial_.append(bytes, count);
    size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        // Lines ending in "\r\n" are accepted too; without this the "\r" would make a line that
        // holds nothing else look non-empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An empty line gets no answer at all, so a client must not wait for one. A line of blanks
        // does reach handle() and gets an error.
        if (line.empty()) continue;
        reply += handle(line, now);
    }
    // A line that never ends must not eat memory.
    if (partial_.size() > 64 * 1024) {
        // Complete lines have been cut off by now, so the limit concerns only the unfinished rest;
        // a long line that arrives with its "\n" is still run.
        partial_.clear();
        reply += "err line too long\n";
    }
}

std::string ControlChannel::handle(const std::string& line, Micros now) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Splits at runs of whitespace, so no argument can contain a space, file names included.
    for (std::string w; in >> w;) words.push_back(w);
    std::string out;
    if (words.empty()) return "err empty command\n";
    const std::string error = run(words, now, out);
    // Runs after failed commands as well, and before the answer is returned.
    sim_.save_if_changed();
    return out + (error.empty() ? "ok\n" : "err " + error + "\n");
}

// Returns the error text, empty for success; output goes to out. A known verb with the wrong
// number of words falls through to memory_command, which reports it as unknown: "ping x" ends
// there.
std::string ControlChannel::run(const std::vector<std::string>& words, Micros now,
                                std::string& out) {
    const std::string& verb = words[0];
    const size_t args = words.size() - 1;
    if (verb == "ping" && args == 0) return "";
    if (verb == "help") {
        out = HELP;
        return "";
    }
    if (verb == "frames" && args == 0) {
        // The flush comes before the list is read, so frames it adds are in the listing; clear
        // flushes first for the same reason, so that they are dropped too.
        sim_.flush_junk(now);
        // One line per frame: direction, a space, the bytes in hex. The direction is made a string
        // first because a char plus a literal would be pointer arithmetic.
        for (const RecordedFrame& f : sim_.frames())
            out += std::string(1, f.direction) + " " + hex_spaced(f.bytes) + "\n";
        return "";
    }
    if (verb == "clear" && args == 0) {
        sim_.flush_junk(now);
        sim_.clear_frames();
        return "";
    }
    if (verb == "fault" && args >= 1 && args <= 3) return fault_command(words, out);
    if (verb == "card") return card_command(words, out);
    if (verb == "guest") return guest_command(words, out);
    if (verb == "save" && args == 1) {
        if (!sim_.reader().card()) return "no card";
        std::string error;
        return save_image(*sim_.reader().card(), words[1], error) ? "" : error;
    }
    if (verb == "load" && args == 1) {
        std::string error;
        auto card = load_image(words[1], error);
        // Leaves before insert, so a failed load keeps the card that is in the reader.
        if (!card) return error;
        sim_.reader().insert(std::move(card));
        return "";
    }
    return memory_command(words, out);
}

std::string ControlChannel::card_command(const std::vector<std::string>& words,
                                         std::string& out) {
    Reader& reader = sim_.reader();
    if (words.size() == 3 && words[1] == "insert") {
        auto card = make_card(words[2]);
        // As with load, an unknown type leaves the present card in place.
        if (!card) return "unknown card type '" + words[2] + "'";
        reader.insert(std::move(card));
        return "";
    }
    if (words.size() == 2 && words[1] == "remove") {
        reader.remove();
        return "";
    }
    if (words.size() == 2 && words[1] == "state") {
        out = card_state_line(reader) + "\n";
        return "";
    }
    return "usage: card insert TYPE | card remove | card state";
}

namespace {

// Limits both the N of NAME#N and the N of after:N; the latter adds one queue entry per pass, so
// this also bounds what one command can queue.
constexpr uint32_t MAX_COUNT = 1000;

// "READ#2" or "READ": the command and which of its requests from now.
std::string parse_aim(const std::string& aim, uint8_t& command, uint32_t& nth) {
    // Without a "#", find gives npos and substr(0, npos) is the whole word, so "READ" needs no
    // separate case and means the same as "READ#1".
    const size_t hash = aim.find('#');
    auto code = command_by_name(aim.substr(0, hash));
    if (!code)
        return "unknown command '" + aim.substr(0, hash) +
               "' (a name as the trace prints it: READ, DATA, CHECK_CODE ...)";
    command = *code;
    nth = 1;
    if (hash == std::string::npos) return "";
    auto n = parse_number(aim.substr(hash + 1), MAX_COUNT);
    // Zero parses as a number but is refused here, because requests are counted from 1.
    if (!n || *n == 0) return "#N needs a number from 1 to 1000, e.g. READ#2";
    nth = *n;
    return "";
}

// Gives one line for the persistent faults, one with the length of the queue, then a line per
// aimed fault, where the number after # is how many matching requests remain until it is due.
std::string fault_summary(FaultPlan& plan) {
    const std::string persistent = plan.persistent().describe();
    std::string out = "persistent " + (persistent.empty() ? std::string("none") : persistent) + "\n";
    out += "queued " + std::to_string(plan.queued()) + "\n";
    for (const AimedFault& aimed : plan.aimed())
        out += "aimed " + command_name(aimed.command) + "#" + std::to_string(aimed.remaining) + " " +
               aimed.faults.describe() + "\n";
    return out;
}

}  // namespace

// fault on FAULTS: a kind that is on already takes the new argument;
// fault off KINDS drops kinds whatever their argument; fault off all.
std::string ControlChannel::switch_persistent(const std::vector<std::string>& words) {
    // A reference, so the changes below act on the plan itself.
    FaultSet& persistent = sim_.faults().persistent();
    if (words.size() != 3) return "usage: fault on FAULTS | fault off KINDS | fault off all";
    const std::string& list = words[2];
    if (words[1] == "off" && list == "all") {
        persistent = FaultSet{};
        return "";
    }
    if (words[1] == "on" && list == "pass") return "fault on needs a fault, not pass";
    std::string error;
    const auto kinds = parse_fault_kinds(list, error);
    // For "off" an empty set stands in for the faults, which makes the merge below add nothing;
    // the list is then read for its kinds alone.
    const auto faults = words[1] == "on" ? parse_faults(list, error) : std::optional<FaultSet>(FaultSet{});
    // Both parses are done before the plan is touched, so a bad list changes nothing.
    if (!kinds || !faults) return error;
    // Switching off comes before the merge so that an old argument cannot linger: with KIND:5 on,
    // "fault on KIND:9" drops the 5 and then adds the 9. After the merge it would remove the new
    // fault as well.
    for (const std::string& kind : *kinds) persistent.switch_off(kind);
    persistent.merge(*faults);
    return "";
}

// fault FAULTS [after:N | on NAME#N]; fault none; fault show; fault on|off.
std::string ControlChannel::fault_command(const std::vector<std::string>& words, std::string& out) {
    FaultPlan& plan = sim_.faults();
    const std::string& first = words[1];
    if (words.size() == 2 && first == "none") {
        plan.clear_queue();
        return "";
    }
    if (words.size() == 2 && first == "show") {
        out = fault_summary(plan);
        return "";
    }
    // Tested before parse_faults, which would otherwise be given "on" or "off" as a fault list.
    if (first == "on" || first == "off") return switch_persistent(words);
    std::string error;
    auto faults = parse_faults(first, error);
    if (!faults) return error;
    // Four words can only be FAULTS on NAME#N; two or three words go to the queue below.
    if (words.size() == 4) {
        if (words[2] != "on") return "usage: fault FAULTS on NAME#N, e.g. fault silent on READ#2";
        uint8_t command = 0;
        uint32_t nth = 1;
        error = parse_aim(words[3], command, nth);
        if (!error.empty()) return error;
        if (first == "pass") return "an aimed fault needs a fault, not pass";
        plan.aim(command, nth, *faults);
        return "";
    }
    // "after:N" lets N requests pass untouched before FAULTS.
    uint32_t passes = 0;
    if (words.size() == 3) {
        const std::string prefix = "after:";
        // rfind with position 0 looks at the start of the word only, so it is a test for the
        // prefix.
        auto n = words[2].rfind(prefix, 0) == 0 ? parse_number(words[2].substr(prefix.size()), MAX_COUNT)
                                                : std::nullopt;
        if (!n) return "after needs a number from 0 to 1000, e.g. after:2";
        passes = *n;
    }
    // An empty set takes a place in the queue without doing harm: after:2 queues two of them and
    // then the faults, which hit the third request.
    for (uint32_t i = 0; i < passes; ++i) plan.queue(FaultSet{});
    plan.queue(*faults);
    return "";
}

std::string ControlChannel::guest_command(const std::vector<std::string>& words,
                                          std::string& out) {
    if (words.size() < 2 || words.size() > 4) return "usage: guest CODE [ENTRY] [SECOND]";
    GuestCardPlan plan;
    // The seed does not advance, so repeating a command builds the card from the same plan.
    plan.seed = guest_seed_;
    auto code = parse_card_code(words[1]);
    if (!code) return "the card code is 6 hex digits";
    plan.code = *code;
    // Word 2 sets the entry and word 3 the second entry. The emplace happens only when word 3 is
    // there, so without it second_entry stays empty.
    for (size_t i = 2; i < words.size(); ++i) {
        auto entry = parse_number(words[i], GUEST_LAST_ENTRY);
        if (!entry) return "a directory entry is a number from 1 to 6";
        (i == 2 ? plan.entry : plan.second_entry.emplace()) = *entry;
    }
    // The plan is checked as a whole before a card is made, so a refused plan leaves the reader as
    // it was.
    const std::string error = check_guest_plan(plan);
    if (!error.empty()) return error;
    GuestCard guest = make_guest_card(plan);
    // The description is made before the card is moved out of guest into the reader.
    out = describe_guest_card(guest) + "\n";
    sim_.reader().insert(std::move(guest.card));
    return "";
}

// Raw access to the card's stored state: no power, code or protection rules.
std::string ControlChannel::memory_command(const std::vector<std::string>& words,
                                           std::string& out) {
    const std::string& verb = words[0];
    const size_t args = words.size() - 1;
    // The verb and its word count are checked before the card, so a mistyped command is reported
    // as unknown even when the reader is empty.
    const bool known = (verb == "mem" && args == 2) || (verb == "setmem" && args >= 2) ||
                       ((verb == "sm" || verb == "pm") && args == 0) ||
                       (verb == "setsm" && args >= 1) || (verb == "setpm" && args == 1);
    // Hex may come spaced, as `mem` and `sm` print it.
    auto hex_from = [&words](size_t first) {
        // Joins the words from first on: "AA BB" and "AABB" both parse as the same two bytes.
        std::string text;
        for (size_t i = first; i < words.size(); ++i) text += words[i];
        return parse_hex(text);
    };
    if (!known) return "unknown command '" + verb + "' (try help)";
    Card* card = sim_.reader().card();
    if (!card) return "no card";
    Bytes& memory = card->memory();
    if (verb == "mem" || verb == "setmem") {
        auto address = parse_number(words[1], 0xFFFF);
        if (!address) return "bad address";
        if (verb == "mem") {
            auto length = parse_number(words[2], 0xFFFF);
            // The span must be checked before the iterators are formed, since begin() plus an
            // address past the end is undefined behaviour.
            if (!length || !span_fits(*address, *length, memory.size())) return "span beyond the card";
            out = hex_spaced(Bytes(memory.begin() + *address, memory.begin() + *address + *length)) + "\n";
            return "";
        }
        auto bytes = hex_from(2);
        if (!bytes) return "bad hex";
        if (!span_fits(*address, bytes->size(), memory.size())) return "span beyond the card";
        std::copy(bytes->begin(), bytes->end(), memory.begin() + *address);
        // The bytes were changed through a reference, which the card cannot notice, so the change
        // has to be marked here.
        card->mark_changed();
        return "";
    }
    if (verb == "sm") {
        if (card->security().empty()) return "card has no security memory";
        out = hex_spaced(card->security()) + "\n";
        return "";
    }
    if (verb == "pm") {
        if (card->protection_bits().empty()) return "card has no protection memory";
        out = card->protection_bits() + "\n";
        return "";
    }
    if (verb == "setsm") {
        auto bytes = hex_from(1);
        // Bad hex and a wrong size give the same answer, which names the size the card expects: 3
        // for a SecureZoneCard, its counter and 2-byte code.
        if (!bytes || !card->set_security(*bytes))
            return "need " + std::to_string(card->security().size()) + " security bytes";
        return "";
    }
    // The other verbs have returned by now, so this is setpm.
    if (!card->set_protection_bits(words[1]))
        return "need " + std::to_string(card->protection_bits().size()) + " bits of 0/1";
    return "";
}

}  // namespace tavrix::sim
