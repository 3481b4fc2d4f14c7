// code present|change|write, protect, security.
#include <cstdio>
#include <memory>

#include "card_types.h"
#include "cli_adapter.h"
#include "command_line.h"
#include "commands.h"
#include "operations/operation_text.h"
#include "results.h"

namespace tavrix::cli {

void run_code_present(const GlobalOptions& options, const std::string& code) {
    perform(options, "code present", Fields().text("code", code));
    std::printf("the card accepted the code\n");
}

void run_code_change(const GlobalOptions& options, const std::string& new_code,
                     const std::string& old_code) {
    perform(options, "code change", Fields().text("new_code", new_code).text("code", old_code));
    std::printf("%s\n", CODE_CHANGED_TEXT);
}

void run_code_write(const GlobalOptions& options, const std::string& new_code,
                    const std::string& old_code) {
    perform(options, "code write", Fields().text("new_code", new_code).text("code", old_code));
    std::printf("the code was written\n");
}

void run_protect(const GlobalOptions& options) {
    const Performed done = perform(options, "protect", Fields());
    const std::string& bits = done.result.protection;
    std::printf("protection bits of the %s card, one per byte from address 0 (1 = writable, 0 = "
                "protected):\n",
                done.request.type->name.c_str());
    for (uint32_t line = 0; line < bits.size(); line += 32) {
        std::printf("%04X ", line);
        for (uint32_t i = line; i < line + 32 && i < bits.size(); i += 8)
            std::printf(" %s", bits.substr(i, 8).c_str());
        std::printf("\n");
    }
    const std::string ranges = protected_ranges(bits);
    std::printf("%s\n", ranges.empty() ? "no byte is protected" : ("protected bytes: " + ranges).c_str());
}

void run_security(const GlobalOptions& options, const std::string& code) {
    const Performed done = perform(options, "security", Fields().text("code", code));
    const Bytes& memory = done.result.bytes;
    const size_t code_length = done.request.type->code_length;
    const Bytes stored_code(memory.begin() + 1, memory.begin() + 1 + static_cast<long>(code_length));
    std::printf("%s\n", counter_text(done.result).c_str());
    if (options.show_secrets) {
        std::printf("code: %s%s\n", to_hex(stored_code).c_str(),
                    code.empty() ? " (reads as zeros until the code was presented)" : "");
    } else {
        std::printf("code: %s (hidden; --show-secrets shows it)\n", std::string(2 * code_length, '*').c_str());
    }
}

void register_security_commands(CommandLine& line) {
    CLI::App& app = line.app();
    const GlobalOptions& options = line.options();

    CLI::App* code = line.add_group(app, "code", "present, change or write the security code");
    auto presented = std::make_shared<std::string>();
    CLI::App* present = line.add_command(*code, "present", "present the code to the card",
                                         [&options, presented] {
                                             run_code_present(options, *presented);
                                         });
    line.add_secret(*present, "CODE", *presented, "the code", "hex", "the code")->required();

    struct NewCode {
        std::string new_code, old_code;
    };
    auto change_args = std::make_shared<NewCode>();
    CLI::App* change = line.add_command(*code, "change", "change the code (change command)",
                                        [&options, change_args] {
                                            run_code_change(options, change_args->new_code,
                                                            change_args->old_code);
                                        });
    auto write_args = std::make_shared<NewCode>();
    CLI::App* write = line.add_command(*code, "write", "write a new code (write-code command)",
                                       [&options, write_args] {
                                           run_code_write(options, write_args->new_code,
                                                          write_args->old_code);
                                       });
    for (auto [command, args] : {std::pair{change, change_args}, std::pair{write, write_args}}) {
        line.add_secret(*command, "NEW", args->new_code, "the new code", "hex", "the new code")
            ->required();
        line.add_secret(*command, "--code", args->old_code, "the present code", "hex",
                        "the present code")
            ->required();
    }

    line.add_command(app, "protect", "show the protection bits",
                     [&options] { run_protect(options); });

    auto security_code = std::make_shared<std::string>();
    CLI::App* security = line.add_command(app, "security", "show the security memory",
                                          [&options, security_code] {
                                              run_security(options, *security_code);
                                          });
    line.add_secret(*security, "--code", *security_code,
                    "present this code first, so that the code reads", "", "the code");
}

}  // namespace tavrix::cli
