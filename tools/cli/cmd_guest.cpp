// guest format|read|write, encrypt, decrypt.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "card_calls.h"
#include "card_types.h"
#include "command_line.h"
#include "commands.h"
#include "results.h"
#include "tavrix.h"
#include "tavrix_protocol.h"
#include "transfer.h"

namespace tavrix::cli {

namespace {

// A guest card's text file: its 192 hex digits with room for spaces and
// line breaks; anything larger is not one.
constexpr size_t GUEST_FILE_MOST = 16 * 1024;

// The key that the library derives from a guest card's block 0 (32 bytes).
Bytes card_key(const Bytes& block0) {
    Bytes key(3);
    derive_card_key(block0.data(), key.data());
    return key;
}

}  // namespace

void run_guest_format(const GlobalOptions& options, const std::string& code,
                      const std::string& current_code) {
    const CardType& type = card_type("4442");
    const std::string card_code = guest_code_text(code);
    card_code_text(type, current_code, "the code");
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    Bytes block0;
    {
        CardSession card(port, type);
        card.present_code(current_code);
        block0 = read_memory(card, 0, 32);
        if (!std::equal(ATR_4442, ATR_4442 + 4, block0.begin()))
            throw Failure(EXIT_REFUSED, "formatting the guest card: " + describe_result(RC_CARD_TYPE));
        // Directory: entry 0 is block 1, entry 1 names the record block at
        // address 64; the other entries name nothing.
        const Bytes directory = {0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::copy(directory.begin(), directory.end(), block0.begin() + 14);
        write_memory(card, 14, directory);
        // The card's security code becomes the card code enciphered under
        // the key of this block 0.
        std::string security_code = card_code;
        check_result(tracer.record("encryp_asc(1, \"" + tracer.secret(to_hex(card_key(block0))) + "\", code)",
                                   encryp_asc(1, to_hex(card_key(block0)).c_str(), &security_code[0])),
                     "enciphering the card code");
        check_result(tracer.record("wr_sc(\"" + tracer.secret(security_code) + "\")", wr_sc(security_code.c_str())),
                     "writing the card's security code");
    }
    // An empty block 1 and record, written as every later guest write is.
    const std::string text = to_hex(block0) + std::string(BLOCK_TEXT_LENGTH, '0') + "14" +
                             std::string(BLOCK_TEXT_LENGTH - 2, '0');
    check_result(tracer.record("msguestcard(text, \"" + tracer.secret(card_code) + "\")",
                               msguestcard(text.c_str(), card_code.c_str())),
                 "writing the empty record");
    std::printf("the card is now a guest card with an empty record, opened by the given card code\n");
}

void run_guest_read(const GlobalOptions& options, const std::string& file) {
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    const std::string text = read_guest_text(tracer);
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
    const Bytes contents = read_file(file, GUEST_FILE_MOST,
                                     "a guest card takes " + std::to_string(GUEST_TEXT_LENGTH) + " hex digits");
    const std::string text = normalized_hex(std::string(contents.begin(), contents.end()), file);
    if (text.size() != GUEST_TEXT_LENGTH)
        bad_input(file + " holds " + std::to_string(text.size()) + " hex digits; a guest card takes " +
                  std::to_string(GUEST_TEXT_LENGTH));
    guest_code_text(code);  // before the reader is touched
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    std::printf("%s\n", write_guest_text(port, text, code).c_str());
}

void run_cipher(const GlobalOptions& options, bool encrypt, const std::string& key,
                const std::string& data) {
    const Tracer tracer(options.trace, options.show_secrets);
    std::printf("%s\n", cipher_text(tracer, encrypt, key, data).c_str());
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
