// tavrix: the reader library from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "command_line.h"
#include "results.h"

using namespace tavrix::cli;

int main(int argc, char** argv) {
    CLI::App app{"Drives a contact IC-card reader on one of the ports COM1 to COM8.", "tavrix"};
    // On Windows also which build this is, 32-bit or 64-bit: a support
    // engineer asks for it first.
    app.set_version_flag("--version", "tavrix " TAVRIX_TOOL_VERSION TAVRIX_TOOL_BUILD, "print the version and exit");
    GlobalOptions options;
    CommandLine line(app, options);
    build_command_line(line);
    register_console_commands(line);  // in the console's library, which the tool links

    try {
        app.parse(argc, argv);
    } catch (const CLI::RequiredError& e) {
        // CLI11's words for no command ("A subcommand is required") name no unknown word.
        const std::string message = line.chose_command() ? e.what() : missing_command_message(app);
        std::fprintf(stderr, "tavrix: %s\nRun 'tavrix --help' for the commands and options.\n", message.c_str());
        return EXIT_USAGE;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "tavrix: %s\nRun 'tavrix --help' for the commands and options.\n", e.what());
        return EXIT_USAGE;
    }

    try {
        apply_device_option(options);
        line.run_chosen();
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "tavrix: %s\n", failure.what());
        if (!failure.next_step().empty()) std::fprintf(stderr, "tavrix: next: %s\n", failure.next_step().c_str());
        return failure.status();
    }
    return EXIT_OK;
}
