// guest read|write, encrypt, decrypt.
#include <cstdio>

#include "commands.h"
#include "results.h"
#include "tavrix.h"

namespace tavrix::cli {

namespace {

constexpr size_t GUEST_TEXT_LENGTH = 192;  // three blocks of 32 bytes as hex text
constexpr size_t BLOCK_TEXT_LENGTH = 64;
constexpr size_t KEY_TEXT_LENGTH = 6;
constexpr size_t GROUP_TEXT_LENGTH = 6;

std::string code_text(const std::string& code) {
    const std::string text = normalized_hex(code, "the code");
    if (text.size() != KEY_TEXT_LENGTH) bad_input("the card code is 3 bytes (6 hex digits)");
    return text;
}

}  // namespace

void run_guest_read(const GlobalOptions& options, const std::string& file) {
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    std::string text(GUEST_TEXT_LENGTH, ' ');
    check_result(tracer.record("mscarddata(buffer)", mscarddata(&text[0])), "reading the guest card");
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
    const Bytes contents = read_file(file);
    const std::string text = normalized_hex(std::string(contents.begin(), contents.end()), file);
    if (text.size() != GUEST_TEXT_LENGTH)
        bad_input(file + " holds " + std::to_string(text.size()) + " hex digits; a guest card takes " +
                  std::to_string(GUEST_TEXT_LENGTH));
    const std::string card_code = code_text(code);
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    check_result(tracer.record("msguestcard(text, \"" + tracer.secret(card_code) + "\")",
                               msguestcard(text.c_str(), card_code.c_str())),
                 "writing the guest card");
    std::printf("the guest card was written and its record read back\n");
}

void run_cipher(const GlobalOptions& options, bool encrypt, const std::string& key,
                const std::string& data) {
    const std::string key_text = normalized_hex(key, "the key");
    if (key_text.size() != KEY_TEXT_LENGTH) bad_input("the key is 3 bytes (6 hex digits)");
    std::string text = normalized_hex(data, "the data");
    if (text.empty() || text.size() % GROUP_TEXT_LENGTH != 0)
        bad_input("the data is whole groups of 3 bytes (a multiple of 6 hex digits); it has " +
                  std::to_string(text.size()) + " digits");
    const int32_t groups = static_cast<int32_t>(text.size() / GROUP_TEXT_LENGTH);
    const Tracer tracer(options.trace, options.show_secrets);
    const std::string call = std::string(encrypt ? "encryp_asc" : "unencryp_asc") + "(" +
                             std::to_string(groups) + ", \"" + tracer.secret(key_text) + "\", text)";
    const int32_t rc = encrypt ? encryp_asc(groups, key_text.c_str(), &text[0])
                               : unencryp_asc(groups, key_text.c_str(), &text[0]);
    check_result(tracer.record(call, rc), encrypt ? "enciphering" : "deciphering");
    std::printf("%s\n", text.c_str());
}

}  // namespace tavrix::cli
