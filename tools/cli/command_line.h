// How each cmd_*.cpp puts its subcommands on the tool's command line: every
// subcommand with the action that runs it, and every code or key option
// recorded as a secret, so that "-" reads it from standard input.
#ifndef TAVRIX_CLI_COMMAND_LINE_H
#define TAVRIX_CLI_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "session.h"

namespace tavrix::cli {

class CommandLine {
public:
    CommandLine(CLI::App& app, GlobalOptions& options) : app_(app), options_(options) {}
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    CLI::App& app() { return app_; }
    // Filled in by the parse; read them in the actions, not before.
    const GlobalOptions& options() const { return options_; }

    // A subcommand of parent; run is called once the parse has chosen it.
    CLI::App* add_command(CLI::App& parent, const std::string& name,
                          const std::string& description, std::function<void()> run);

    // An option (a positional when name has no dash) for a code or key. Its
    // help reads "HELP (FORM; - reads it from standard input)", or without
    // "FORM; " when form is empty. A value "-" is replaced after the parse by
    // a line of standard input; prompt names the secret in the prompt and in
    // messages ("the code").
    CLI::Option* add_secret(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& help, const std::string& form,
                            const std::string& prompt);

    // After the parse: the chosen command's secrets given as "-", in the
    // order they were added, then its action. Failures propagate.
    void run_chosen() const;

private:
    struct Command {
        CLI::App* app;
        std::function<void()> run;
    };
    struct Secret {
        CLI::App* command;
        std::string* value;
        std::string prompt;
    };

    CLI::App& app_;
    GlobalOptions& options_;
    std::vector<Command> commands_;
    std::vector<Secret> secrets_;
};

// Each file's subcommands, in the order the help lists them.
void register_reader_commands(CommandLine& line);    // cmd_reader.cpp
void register_memory_commands(CommandLine& line);    // cmd_memory.cpp
void register_security_commands(CommandLine& line);  // cmd_security.cpp
void register_guest_commands(CommandLine& line);     // cmd_guest.cpp
void register_console_commands(CommandLine& line);   // cmd_console.cpp

}  // namespace tavrix::cli

#endif
