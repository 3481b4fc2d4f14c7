/*
 * Binds the guest card options to a GuestOptions and later turns the parsed values into a card.
 * add_guest_options must run first, then the parsing, then guest_card_from, which asks the stored
 * option pointer whether a second entry was given. The options write straight into the struct, so
 * it has to stay in place until parsing is over.
 */
#include "guest_options.h"

#include <stdexcept>

#include "hex.h"

namespace tavrix::sim {

CLI::Option* add_guest_options(CLI::App& app, GuestOptions& o) {
    // Registered first because the needs calls below refer to it: they make the parser refuse
    // those options without --guest-card.
    o.code_option = app.add_option("--guest-card", o.code,
                                   "start with a fresh guest card for this card code (6 hex digits)");
    app.add_option("--guest-entry", o.entry, "directory entry of the record, 1-6 (default 1)")
        ->needs(o.code_option);
    o.second_entry_option =
        app.add_option("--guest-second-entry", o.second_entry,
                       "a later directory entry that also holds the record mark")
            ->needs(o.code_option);
    // Has no needs, unlike its neighbours, because the seed also serves without --guest-card.
    app.add_option("--guest-seed", o.seed,
                   "seed of the key-source bytes in block 0 (default 1; also for the control "
                   "channel's guest command)");
    app.add_option("--guest-key-source", o.key_source,
                   "the 12 key-source bytes of block 0 as hex, instead of the seed's")
        ->needs(o.code_option);
    app.add_option("--guest-block1", o.block1, "plain bytes 1-30 of block 1 as hex")
        ->needs(o.code_option);
    app.add_option("--guest-record", o.record,
                   "plain bytes 1-30 of the record as hex (the last is the sequence byte)")
        ->needs(o.code_option);
    return app
        .add_option("--make-guest-image", o.image_file,
                    "write the guest card's image to this file and exit")
        ->needs(o.code_option);
}

GuestCard guest_card_from(const GuestOptions& o) {
    GuestCardPlan plan;
    auto code = parse_card_code(o.code);
    if (!code) throw std::runtime_error("--guest-card: the card code is 6 hex digits");
    plan.code = *code;
    plan.entry = o.entry;
    // Counts the option instead of testing the value, so that an explicit 0 reaches
    // check_guest_plan and is refused there, not taken as absent.
    if (o.second_entry_option->count() > 0) plan.second_entry = o.second_entry;
    plan.seed = o.seed;
    auto hex_option = [](const std::string& text, const char* name) -> std::optional<Bytes> {
        // Empty text means the option was not given; the plan then falls back to the seed's bytes
        // or the built-in patterns.
        if (text.empty()) return std::nullopt;
        auto bytes = parse_hex(text);
        if (!bytes) throw std::runtime_error(std::string(name) + ": bad hex");
        return bytes;
    };
    plan.key_source = hex_option(o.key_source, "--guest-key-source");
    plan.block1_plain = hex_option(o.block1, "--guest-block1");
    plan.record_plain = hex_option(o.record, "--guest-record");
    // make_guest_card uses the entries as memory offsets and does not check them itself, so this
    // test must come first.
    const std::string error = check_guest_plan(plan);
    if (!error.empty()) throw std::runtime_error("guest card: " + error);
    return make_guest_card(plan);
}

}  // namespace tavrix::sim
