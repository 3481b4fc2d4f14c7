#include "command_line.h"

#include <algorithm>

#include "card_types.h"
#include "secret_input.h"
#include "system.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

// One status a line, so that scripts' authors find theirs at a glance.
const char* const EXIT_STATUS_HELP =
    "Exit status:\n"
    "  0  done\n"
    "  1  refused by the reader or the card\n"
    "  2  port or link failure\n"
    "  3  bad command line\n"
    "  4  bad input (hex text, file, span outside the card)\n";

namespace {

std::string ports_help() {
    std::string text = "Ports of this build (TAVRIX_COM1 to TAVRIX_COM8, or --device for the chosen "
                       "--port, name others):\n";
    if (built_in_device(1) == COM_PORT_NAMES[0]) return text + "  COM1 to COM8 are the system's ports of those names\n";
    for (int number = 1; number <= static_cast<int>(PORT_COUNT); ++number)
        text += std::string("  ") + COM_PORT_NAMES[number - 1] + "  " + built_in_device(number) + "\n";
    return text;
}

std::string environment_help() {
    const std::string ports = std::string(PORT_VARIABLE_PREFIX) + "1 to " + PORT_VARIABLE_PREFIX +
                              std::to_string(PORT_COUNT);
    const std::vector<std::pair<std::string, std::string>> variables = {
        {ports, "the device that each port opens, instead of the build's own"},
        {LOG_VARIABLE, "a file that gets the frame log: every call and frame with the reader (stderr: the "
                       "standard error)"},
        {LOG_SECRETS_VARIABLE, "1 shows codes and keys in the frame log, which hides them otherwise"},
    };
    std::string text = "Environment:\n";
    for (const auto& [name, meaning] : variables) {
        std::string line = "  " + name;
        line.resize(std::max<size_t>(line.size() + 2, 30), ' ');
        text += line + meaning + "\n";
    }
    return text;
}

std::string examples_help() {
    const std::string device = example_device();
    const std::vector<std::pair<std::string, std::string>> examples = {
        {"tavrix ports", "the ports, and the serial devices of this machine"},
        {"tavrix --port 2 check", "does the reader on COM2 answer?"},
        {"tavrix --device " + device + " check", "the reader on " + device + ", as COM1"},
        {"tavrix --device rfc2217://10.0.0.5:2217 check", "a reader behind ser2net or a device server"},
        {"tavrix dump -o card.bin", "the whole 4442 card into a file"},
        {"tavrix write 0x40 'DE AD' --code FFFFFF --verify", "two bytes, written and read back"},
        {"tavrix --card 24c64 read 0 16", "16 bytes of a 24C64 card"},
        {"tavrix code present -", "a code from standard input, not the command line"},
        {"TAVRIX_LOG=stderr tavrix check", "every frame with the reader, on stderr"},
    };
    std::string text = "Examples:\n";
    for (const auto& [command, meaning] : examples) {
        std::string line = "  " + command;
        line.resize(std::max<size_t>(line.size() + 2, 50), ' ');
        text += line + meaning + "\n";
    }
    return text;
}

std::string joined_names(const CLI::App& app) {
    std::string names;
    // The filter accepts every subcommand because the call without one returns only those that
    // were parsed.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    return names;
}

}  // namespace

CLI::App* CommandLine::add_command(CLI::App& parent, const std::string& name,
                                   const std::string& description, std::function<void()> run) {
    CLI::App* command = parent.add_subcommand(name, description);
    command->footer("");  // not the tool's footer, which a subcommand inherits
    // Given as a callback so that the text is made when help is printed, with the global options
    // known by then. It captures this, so the CommandLine must still exist at that time.
    command->footer([this] { return global_options_help(); });
    commands_.push_back({command, std::move(run)});
    return command;
}

// A group is not entered in commands_: it has no action, and chose_command does not count it.
CLI::App* CommandLine::add_group(CLI::App& parent, const std::string& name, const std::string& description) {
    CLI::App* group = parent.add_subcommand(name, description);
    group->require_subcommand(1);
    group->footer("");
    group->footer([this] { return global_options_help(); });
    return group;
}

std::string CommandLine::global_options_help() const {
    std::vector<const CLI::Option*> globals;
    // Takes the options of the top-level app only; help and version are left out because they are
    // no settings for a command.
    for (const CLI::Option* option : app_.get_options())
        if (option->get_name() != "--help" && option->get_name() != "--version") globals.push_back(option);
    const CLI::Formatter formatter;
    return formatter.make_group("Global options (before or after the command)", false, globals) + "\n" +
           EXIT_STATUS_HELP;
}

CLI::Option* CommandLine::add_secret(CLI::App& command, const std::string& name,
                                     std::string& value, const std::string& help,
                                     const std::string& form, const std::string& prompt) {
    // Stores the address of the value, so the caller's string must stay alive and in place until
    // run_chosen has finished.
    secrets_.push_back({&command, &value, prompt});
    const std::string how = (form.empty() ? "" : form + "; ") + "- reads it from standard input";
    return command.add_option(name, value, help + " (" + how + ")");
}

// True only for a command that has an action. A parsed group without a subcommand, such as "code"
// alone, gives false.
bool CommandLine::chose_command() const {
    for (const Command& command : commands_)
        if (command.app->parsed()) return true;
    return false;
}

void CommandLine::run_chosen() const {
    // Only the chosen command's options were parsed; the others keep their
    // defaults, so a "-" there is never read.
    std::vector<std::pair<std::string*, std::string>> given;
    for (const Secret& secret : secrets_)
        if (secret.command->parsed()) given.emplace_back(secret.value, secret.prompt);
    // Has to come before the action, which reads the same strings and would otherwise take "-" for
    // the code.
    read_secrets_from_input(given);
    for (const Command& command : commands_) {
        if (command.app->parsed()) {
            command.run();
            return;
        }
    }
}

void build_command_line(CommandLine& line) {
    CLI::App& app = line.app();
    GlobalOptions& options = const_cast<GlobalOptions&>(line.options());
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(ports_help() + "\n" + examples_help() + "\n" + environment_help() + "\n" + EXIT_STATUS_HELP);

    app.add_option("--port", options.port, "port 1 to 8, or COM1 to COM8")
        ->transform(CLI::Validator(
            [](std::string& value) {
                const int number = parse_port(value);
                if (number == 0) return "no port " + value + ": give 1 to 8 or COM1 to COM8";
                value = std::to_string(number);
                return std::string();
            },
            ""))
        ->type_name("N|COMn")
        ->capture_default_str();
    app.add_option("--device", options.device,
                   "the device that the chosen --port opens in this command, such as " + example_device() +
                       ", or a reader on the network, tcp://HOST:PORT or rfc2217://HOST:PORT (sets TAVRIX_COMn "
                       "for the library)")
        ->type_name("PATH");
    app.add_option("--card", options.card, "card type: " + card_type_names() + " (any case)")
        ->transform(CLI::Validator(
            [](std::string& value) {
                const CardType* type = find_card_type(value);
                if (type == nullptr) return unknown_card_type(value);
                value = type->name;
                return std::string();
            },
            ""))
        ->type_name("TYPE")
        ->capture_default_str();
    app.add_flag("--trace", options.trace, "show every library call and its result on stderr");
    app.add_flag("--show-secrets", options.show_secrets, "show card codes and keys in traces and output");
    app.add_flag("--last-attempt", options.last_attempt,
                 "present a code even when the card has one attempt left (a wrong one then blocks it for good)");

    register_reader_commands(line);
    register_memory_commands(line);
    register_security_commands(line);
    register_guest_commands(line);
}

std::string missing_command_message(const CLI::App& app) {
    // The deepest command the parse went into, and the words it could not place.
    const CLI::App* at = &app;
    std::string path;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
            // Descends only into parsed commands that have subcommands themselves, so the walk
            // stops at the group where a choice is lacking.
            if (sub->parsed() && sub->get_subcommands([](const CLI::App*) { return true; }).size() > 0) {
                at = sub;
                path += " " + sub->get_name();
                deeper = true;
                break;
            }
        }
    }
    // Unplaced words pass up to the top (fallthrough).
    const std::vector<std::string> extra = app.remaining();
    const std::string what = path.empty() ? "command" : "subcommand";
    const std::string of = path.empty() ? "" : " of '" + path.substr(1) + "'";
    const std::string choices = "; choose one of: " + joined_names(*at);
    // A leftover that starts with a dash is an option, not a mistyped command, so it is not quoted
    // as one. "tavrix code" gives "a subcommand of 'code' is required", while "tavrix code frob"
    // gives "unknown subcommand "frob" of 'code'", each with the choices present, change, write.
    if (extra.empty() || extra.front().empty() || extra.front()[0] == '-')
        return "a " + what + of + " is required" + choices;
    return "unknown " + what + " \"" + extra.front() + "\"" + of + choices;
}

}  // namespace tavrix::cli
