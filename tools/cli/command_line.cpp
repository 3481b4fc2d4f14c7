#include "command_line.h"

#include "secret_input.h"

namespace tavrix::cli {

CLI::App* CommandLine::add_command(CLI::App& parent, const std::string& name,
                                   const std::string& description, std::function<void()> run) {
    CLI::App* command = parent.add_subcommand(name, description);
    commands_.push_back({command, std::move(run)});
    return command;
}

CLI::Option* CommandLine::add_secret(CLI::App& command, const std::string& name,
                                     std::string& value, const std::string& help,
                                     const std::string& form, const std::string& prompt) {
    secrets_.push_back({&command, &value, prompt});
    const std::string how = (form.empty() ? "" : form + "; ") + "- reads it from standard input";
    return command.add_option(name, value, help + " (" + how + ")");
}

void CommandLine::run_chosen() const {
    // Only the chosen command's options were parsed; the others keep their
    // defaults, so a "-" there is never read.
    std::vector<std::pair<std::string*, std::string>> given;
    for (const Secret& secret : secrets_)
        if (secret.command->parsed()) given.emplace_back(secret.value, secret.prompt);
    read_secrets_from_input(given);
    for (const Command& command : commands_) {
        if (command.app->parsed()) {
            command.run();
            return;
        }
    }
}

}  // namespace tavrix::cli
