/*
 * Turns questions about the simulated card into control commands and their answers into bytes or
 * text. Every command goes through sim_command, which records a failed check when the simulator
 * refuses; one_line and hex_answer add checks on the form of the answer. Callers therefore get an
 * empty result or false with the failure already reported, and need only stop.
 */
#include "card_sim.h"

#include "hex_bytes.h"
#include "line_plans.h"

#include <cstdio>
#include <sstream>

namespace e2e {

std::optional<Bytes> parse_hex(const std::string& text) { return test_hex::parse(text); }

std::string packed_hex(const Bytes& bytes) { return test_hex::packed(bytes); }

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool sim_command(Context& ctx, SimControl& sim, const std::string& line,
                 std::vector<std::string>* lines) {
    ControlAnswer answer = sim.command(line);
    if (!answer.ok) {
        ctx.checks.fail("simulator on " + sim.port_name() + ": " + line, answer.error);
        return false;
    }
    // Reached only on success, so after a refusal the caller's list keeps what it held before.
    if (lines != nullptr) *lines = answer.lines;
    return true;
}

bool insert_card(Context& ctx, SimControl& sim, const std::string& type) {
    return sim_command(ctx, sim, "card insert " + type);
}

namespace {
// The single line of an answer that carries one.
std::optional<std::string> one_line(Context& ctx, SimControl& sim, const std::string& command) {
    std::vector<std::string> lines;
    // No second failure is recorded here, because sim_command has already reported this one.
    if (!sim_command(ctx, sim, command, &lines)) return std::nullopt;
    if (lines.size() != 1) {
        ctx.checks.fail("simulator on " + sim.port_name() + ": " + command,
                        std::to_string(lines.size()) + " lines where one belongs");
        return std::nullopt;
    }
    return lines[0];
}

std::optional<Bytes> hex_answer(Context& ctx, SimControl& sim, const std::string& command) {
    std::optional<std::string> line = one_line(ctx, sim, command);
    if (!line) return std::nullopt;
    std::optional<Bytes> bytes = parse_hex(*line);
    // The raw line goes into the failure, since the caller gets only an empty result.
    if (!bytes)
        ctx.checks.fail("simulator on " + sim.port_name() + ": " + command, "not hex: " + *line);
    return bytes;
}
}  // namespace

std::optional<Bytes> card_memory(Context& ctx, SimControl& sim, uint32_t address, uint32_t length) {
    return hex_answer(ctx, sim, "mem " + std::to_string(address) + " " + std::to_string(length));
}

bool set_card_memory(Context& ctx, SimControl& sim, uint32_t address, const Bytes& bytes) {
    return sim_command(ctx, sim, "setmem " + std::to_string(address) + " " + packed_hex(bytes));
}

std::optional<Bytes> card_security(Context& ctx, SimControl& sim) {
    return hex_answer(ctx, sim, "sm");
}

std::optional<std::string> card_protection(Context& ctx, SimControl& sim) {
    return one_line(ctx, sim, "pm");
}

std::optional<std::string> card_state(Context& ctx, SimControl& sim, const std::string& field) {
    std::optional<std::string> line = one_line(ctx, sim, "card state");
    if (!line) return std::nullopt;
    std::istringstream words(*line);
    for (std::string word; words >> word;)
        if (word.compare(0, field.size() + 1, field + "=") == 0)
            return word.substr(field.size() + 1);
    // The field was not in the answer; the whole line is kept as the detail.
    ctx.checks.fail("card state names " + field, *line);
    return std::nullopt;
}

}  // namespace e2e
