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
    // Its help ends with the global options.
    CLI::App* add_command(CLI::App& parent, const std::string& name,
                          const std::string& description, std::function<void()> run);
    // A group of subcommands ("code", "guest"): one of them is required.
    CLI::App* add_group(CLI::App& parent, const std::string& name, const std::string& description);

    // An option (a positional when name has no dash) for a code or key. Its
    // help reads "HELP (FORM; - reads it from standard input)", or without
    // "FORM; " when form is empty. A value "-" is replaced after the parse by
    // a line of standard input; prompt names the secret in the prompt and in
    // messages ("the code").
    CLI::Option* add_secret(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& help, const std::string& form,
                            const std::string& prompt);

    // After the parse: whether it chose a command to run.
    bool chose_command() const;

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

    // "Global options (before or after the command):" and their lines.
    std::string global_options_help() const;

    CLI::App& app_;
    GlobalOptions& options_;
    std::vector<Command> commands_;
    std::vector<Secret> secrets_;
};

// The options of the tool as a whole (--port, --device, --card, --trace,
// --show-secrets), the help's ports and examples, and every subcommand but
// the console's: the command line, for main() and for tests.
void build_command_line(CommandLine& line);

// After a parse that chose no command to run: what was wrong, naming the
// unknown word (if any) and the commands to choose from.
std::string missing_command_message(const CLI::App& app);

// The exit status line of every help.
extern const char* const EXIT_STATUS_HELP;

// Each file's subcommands, in the order the help lists them.
void register_reader_commands(CommandLine& line);    // cmd_reader.cpp
void register_memory_commands(CommandLine& line);    // cmd_memory.cpp
void register_security_commands(CommandLine& line);  // cmd_security.cpp
void register_guest_commands(CommandLine& line);     // cmd_guest.cpp
void register_console_commands(CommandLine& line);   // cmd_console.cpp

}  // namespace tavrix::cli

#endif
