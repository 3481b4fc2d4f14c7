// tavrix: the reader library from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "card_types.h"
#include "command_line.h"
#include "results.h"
#include "tavrix_protocol.h"

using namespace tavrix::cli;

namespace {

// The names --card accepts come from the same table as the types themselves, so a type added to
// card_types() needs no change here.
std::vector<std::string> card_type_list() {
    std::vector<std::string> names;
    for (const CardType& type : card_types()) names.push_back(type.name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Drives a contact IC-card reader on one of the ports COM1 to COM8.", "tavrix"};
    app.require_subcommand(1);
    // Lets the global options also stand after the command name. Subcommands copy this setting
    // when they are created, so it must be set before the register calls below.
    app.fallthrough();
    // On Windows also which build this is, 32-bit or 64-bit: a support
    // engineer asks for it first.
    app.set_version_flag("--version", "tavrix " TAVRIX_TOOL_VERSION TAVRIX_TOOL_BUILD, "print the version and exit");
    app.footer("Exit status: 0 done, 1 refused by the reader or the card, 2 port or link failure,\n"
               "3 bad command line, 4 bad input (hex text, file, span outside the card).");

    // The parser writes into these fields by reference, so they must outlive parse(); the values
    // they hold now are the defaults that the help prints.
    GlobalOptions options;
    app.add_option("--port", options.port, "port 1 to 8 (COM1 to COM8)")
        ->check(CLI::Range(1, static_cast<int>(tavrix::PORT_COUNT)))
        ->capture_default_str();
    app.add_option("--card", options.card, "card type: " + card_type_names())
        ->check(CLI::IsMember(card_type_list()))
        ->capture_default_str();
    app.add_flag("--trace", options.trace, "show every library call and its result on stderr");
    app.add_flag("--show-secrets", options.show_secrets, "show card codes and keys in traces and output");

    CommandLine line(app, options);
    register_reader_commands(line);
    register_memory_commands(line);
    register_security_commands(line);
    register_guest_commands(line);
    register_console_commands(line);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive as exceptions, with exit code 0, and app.exit prints
        // their text. A real parse error returns 3, whatever number CLI11 gives it.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "tavrix: %s\nRun 'tavrix --help' for the commands and options.\n", e.what());
        return EXIT_USAGE;
    }

    try {
        line.run_chosen();
    } catch (const Failure& failure) {
        // Puts output already printed ahead of the message when both streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "tavrix: %s\n", failure.what());
        return failure.status();
    }
    return EXIT_OK;
}
