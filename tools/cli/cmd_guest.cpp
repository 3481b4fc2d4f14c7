// guest format|read|write, encrypt, decrypt.
#include <cstdio>
#include <memory>

#include "cli_adapter.h"
#include "command_line.h"
#include "commands.h"
#include "operations/operation_text.h"
#include "operations/parse.h"
#include "results.h"

namespace tavrix::cli {

void run_guest_format(const GlobalOptions& options, const std::string& code,
                      const std::string& current_code) {
    perform(options, "guest format", Fields().text("new_code", code).text("code", current_code));
    std::printf("the card is now a guest card with an empty record, opened by the given card code\n");
}

void run_guest_read(const GlobalOptions& options, const std::string& file) {
    const std::string text = perform(options, "guest read", Fields()).result.text;
    if (!file.empty()) {
        write_file(file, text + "\n");
        std::printf("guest card: %zu hex characters written to %s\n", text.size(), file.c_str());
        return;
    }
    const char* const labels[3] = {"block 0 ", "block 1 ", "record  "};
    for (size_t block = 0; block < 3; ++block)
        std::printf("%s %s\n", labels[block], text.substr(block * BLOCK_TEXT_LENGTH, BLOCK_TEXT_LENGTH).c_str());
}

void run_guest_write(const GlobalOptions& options, const std::string& file, const std::string& code) {
    perform(options, "guest write", Fields().text("file", file).text("code", code));
    std::printf("%s\n", GUEST_WRITTEN_TEXT);
}

void run_cipher(const GlobalOptions& options, bool encrypt, const std::string& key,
                const std::string& data) {
    const Performed done =
        perform(options, "cipher", Fields().flag("encrypt", encrypt).text("key", key).text("text", data));
    std::printf("%s\n", done.result.text.c_str());
}

void register_guest_commands(CommandLine& line) {
    CLI::App& app = line.app();
    const GlobalOptions& options = line.options();

    CLI::App* guest = line.add_group(app, "guest", "read or write a guest card");
    auto read_file_name = std::make_shared<std::string>();
    CLI::App* read = line.add_command(*guest, "read", "read the guest card as 192 hex characters",
                                      [&options, read_file_name] {
                                          run_guest_read(options, *read_file_name);
                                      });
    read->add_option("--output,-o", *read_file_name, "write the text to this file");

    struct FormatArgs {
        std::string code, current;
    };
    auto format_args = std::make_shared<FormatArgs>();
    CLI::App* format = line.add_command(*guest, "format",
                                        "make a 4442 card a guest card with an empty record",
                                        [&options, format_args] {
                                            run_guest_format(options, format_args->code,
                                                             format_args->current);
                                        });
    line.add_secret(*format, "--code", format_args->code, "the card code to use from now on",
                    "6 hex digits", "the card code")
        ->required();
    line.add_secret(*format, "--current", format_args->current, "the card's present security code",
                    "6 hex digits", "the present code")
        ->required();

    struct WriteArgs {
        std::string file, code;
    };
    auto write_args = std::make_shared<WriteArgs>();
    CLI::App* write = line.add_command(*guest, "write", "write a guest card from a text file",
                                       [&options, write_args] {
                                           run_guest_write(options, write_args->file,
                                                           write_args->code);
                                       });
    write->add_option("FILE", write_args->file, "192 hex characters, as guest read writes them")
        ->required();
    line.add_secret(*write, "--code", write_args->code, "the card code", "6 hex digits",
                    "the card code")
        ->required();

    for (const bool encrypt : {true, false}) {
        struct CipherArgs {
            std::string key, text;
        };
        auto args = std::make_shared<CipherArgs>();
        CLI::App* cipher = line.add_command(
            app, encrypt ? "encrypt" : "decrypt",
            encrypt ? "encipher hex text under a key (no reader needed)"
                    : "decipher hex text under a key (no reader needed)",
            [&options, encrypt, args] { run_cipher(options, encrypt, args->key, args->text); });
        line.add_secret(*cipher, "KEY", args->key, "the key, 6 hex digits", "", "the key")
            ->required();
        cipher->add_option("TEXT", args->text, "groups of 6 hex digits")->required();
    }
}

}  // namespace tavrix::cli
