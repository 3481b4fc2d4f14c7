// The program's guest card options: --guest-card CODE and what shapes it,
// and --make-guest-image FILE, which writes the card's image and exits.
#ifndef TAVRIX_SIM_GUEST_OPTIONS_H
#define TAVRIX_SIM_GUEST_OPTIONS_H

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "guest_card_maker.h"

namespace tavrix::sim {

struct GuestOptions {
    std::string code, key_source, block1, record, image_file;
    unsigned entry = 1, second_entry = 0;
    uint32_t seed = 1;
    CLI::Option* code_option = nullptr;
    CLI::Option* second_entry_option = nullptr;

    bool wanted() const { return code_option && code_option->count() > 0; }
};

// Registers the options; returns the one of --make-guest-image.
CLI::Option* add_guest_options(CLI::App& app, GuestOptions& options);

// The guest card the options ask for; throws std::runtime_error with the
// reason when they cannot make one.
GuestCard guest_card_from(const GuestOptions& options);

}  // namespace tavrix::sim

#endif
