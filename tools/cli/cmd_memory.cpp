// read, write, dump, restore.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "card_types.h"
#include "command_line.h"
#include "commands.h"
#include "results.h"
#include "transfer.h"

namespace tavrix::cli {

namespace {

void print_or_save(const Bytes& data, uint32_t address, const ReadOutput& output,
                   const std::string& what) {
    if (!output.file.empty()) {
        write_file(output.file, std::string(data.begin(), data.end()));
        std::printf("%s: %s written to %s\n", what.c_str(), byte_count(data.size()).c_str(),
                    output.file.c_str());
    } else if (output.as_hex) {
        std::printf("%s\n", to_hex(data).c_str());
    } else {
        std::fputs(hexdump(data, address).c_str(), stdout);
    }
}

// A write refused by a card that wants its code presented says so.
void write_with_hint(const CardSession& card, uint32_t address, const Bytes& data, bool code_given) {
    try {
        write_memory(card, address, data);
    } catch (const Failure& refused) {
        if (refused.status() != EXIT_REFUSED || code_given || card.type().code_length == 0) throw;
        throw Failure(refused.status(), std::string(refused.what()) + " (a " + card.type().name +
                                            " card takes writes only after its code: give --code)");
    }
}

std::string address_text(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

// "a 4442 card holds 256"
std::string card_holds(const CardType& type) { return "a " + type.name + " card holds " + std::to_string(type.size); }

}  // namespace

// The C library's files, for the system's reason when one cannot be used.
Bytes read_file(const std::string& path, size_t most, const std::string& too_large) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) bad_input("cannot read " + path + ": " + std::strerror(errno));
    Bytes contents(most + 1);
    size_t got = 0, step = 0;
    while (got < contents.size() && (step = std::fread(contents.data() + got, 1, contents.size() - got, in)) > 0)
        got += step;
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) bad_input("cannot read " + path + ": " + std::strerror(error));
    if (got > most) bad_input(path + " holds more than " + byte_count(most) + "; " + too_large);
    contents.resize(got);
    return contents;
}

void write_file(const std::string& path, const std::string& contents) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) bad_input("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size();
    int error = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && !closed) error = errno;
    if (!written || !closed) bad_input("cannot write " + path + ": " + std::strerror(error));
}

void run_read(const GlobalOptions& options, const std::string& address_arg,
              const std::string& length_arg, const ReadOutput& output) {
    const CardType& type = card_type(options.card);
    const uint32_t address = parse_number(address_arg, "the address", type.size);
    const uint32_t length = parse_number(length_arg, "the length", type.size);
    if (length == 0) bad_input("the length must be at least 1");
    check_span(type, address, length);
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    CardSession card(port, type);
    print_or_save(read_memory(card, address, length), address, output,
                  "read " + byte_count(length) + " at " + address_text(address));
}

void run_write(const GlobalOptions& options, const std::string& address_arg, const WriteInput& input) {
    const CardType& type = card_type(options.card);
    const uint32_t address = parse_number(address_arg, "the address", type.size);
    if (input.hex.empty() && input.file.empty())
        bad_input("no data to write was given: give it as hex text after the address "
                  "(tavrix write " + address_arg + " A1B2C3) or from a file with --file FILE");
    if (!input.hex.empty() && !input.file.empty())
        bad_input("give the data either as hex text or with --file, not both");
    const Bytes data = input.file.empty() ? parse_hex(input.hex, "the data")
                                          : read_file(input.file, type.size, card_holds(type));
    if (data.empty()) bad_input("no data to write");
    check_span(type, address, static_cast<uint32_t>(data.size()));
    if (!input.code.empty()) card_code_text(type, input.code, "the code");  // before the reader is touched
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    CardSession card(port, type);
    if (!input.code.empty()) card.present_code(input.code);
    write_with_hint(card, address, data, !input.code.empty());
    std::string done = "wrote " + byte_count(data.size()) + " at " + address_text(address);
    if (input.verify) {
        const Bytes back = read_memory(card, address, static_cast<uint32_t>(data.size()));
        for (size_t i = 0; i < data.size(); ++i) {
            if (back[i] != data[i])
                throw Failure(EXIT_REFUSED, done + ", but the card holds other data at " +
                                                address_text(address + static_cast<uint32_t>(i)));
        }
        done += ", read back and verified";
    }
    std::printf("%s\n", done.c_str());
}

void run_dump(const GlobalOptions& options, const ReadOutput& output) {
    const CardType& type = card_type(options.card);
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    CardSession card(port, type);
    print_or_save(read_memory(card, 0, type.size), 0, output, "dumped the " + type.name + " card");
}

void run_cards() {
    for (const CardType& type : card_types()) {
        std::string code = "no code";
        if (type.code_length > 0) {
            int attempts = 0;
            for (uint8_t rest = type.counter_mask; rest != 0; rest &= rest - 1) ++attempts;
            code = "a code of " + byte_count(type.code_length) + ", " + std::to_string(attempts) + " attempts";
        }
        std::printf("%-7s %s, %s%s\n", type.name.c_str(), byte_count(type.size).c_str(), code.c_str(),
                    type.protect_bits > 0 ? ", protection bits" : "");
        for (const CardArea& area : type.areas) {
            const unsigned last = area.first + area.length - 1u;
            const std::string span = std::to_string(area.first) + (last > area.first ? "-" + std::to_string(last) : "");
            std::printf("        %-10s %s\n", span.c_str(), area.name);
        }
        if (!type.note.empty()) std::printf("        %s\n", type.note.c_str());
    }
}

void run_restore(const GlobalOptions& options, const std::string& file, const std::string& code) {
    const CardType& type = card_type(options.card);
    if (type.restore_end == 0) bad_input(type.why_no_restore);
    Bytes image = read_file(file, type.size, card_holds(type));
    if (image.size() != type.size) bad_input(file + " holds " + byte_count(image.size()) + "; " + card_holds(type));
    image.resize(type.restore_end);
    if (!code.empty()) card_code_text(type, code, "the code");  // before the reader is touched
    const Tracer tracer(options.trace, options.show_secrets);
    PortSession port(options.port, tracer);
    CardSession card(port, type);
    if (!code.empty()) card.present_code(code);
    write_with_hint(card, 0, image, !code.empty());
    std::printf("restored %zu bytes of the %s card from %s\n", image.size(), type.name.c_str(),
                file.c_str());
}

void register_memory_commands(CommandLine& line) {
    CLI::App& app = line.app();
    const GlobalOptions& options = line.options();

    struct ReadArgs {
        std::string address, length;
        ReadOutput output;
    };
    auto read_args = std::make_shared<ReadArgs>();
    CLI::App* read = line.add_command(app, "read", "read LEN bytes of card memory from ADDR",
                                      [&options, read_args] {
                                          run_read(options, read_args->address, read_args->length,
                                                   read_args->output);
                                      });
    read->add_option("ADDR", read_args->address, "first address (decimal, or hex with 0x)")
        ->required();
    read->add_option("LEN", read_args->length, "number of bytes")->required();
    read->add_flag("--hex", read_args->output.as_hex, "print hex text instead of a hexdump");
    read->add_option("--output,-o", read_args->output.file, "write the raw bytes to this file");

    struct WriteArgs {
        std::string address;
        WriteInput input;
    };
    auto write_args = std::make_shared<WriteArgs>();
    CLI::App* write = line.add_command(app, "write", "write bytes to card memory from ADDR",
                                       [&options, write_args] {
                                           run_write(options, write_args->address,
                                                     write_args->input);
                                       });
    write->add_option("ADDR", write_args->address, "first address (decimal, or hex with 0x)")
        ->required();
    write->add_option("DATA", write_args->input.hex, "the bytes as hex text");
    write->add_option("--file,-f", write_args->input.file, "take the raw bytes from this file");
    line.add_secret(*write, "--code", write_args->input.code, "present this security code first",
                    "hex", "the code");
    write->add_flag("--verify", write_args->input.verify, "read the bytes back and compare");

    line.add_command(app, "cards", "list the card types: size, code and memory map (no reader needed)",
                     [] { run_cards(); });

    auto dump_output = std::make_shared<ReadOutput>();
    CLI::App* dump = line.add_command(app, "dump", "read the whole card",
                                      [&options, dump_output] { run_dump(options, *dump_output); });
    dump->add_flag("--hex", dump_output->as_hex, "print hex text instead of a hexdump");
    dump->add_option("--output,-o", dump_output->file, "write the raw bytes to this file");

    struct RestoreArgs {
        std::string file, code;
    };
    auto restore_args = std::make_shared<RestoreArgs>();
    CLI::App* restore = line.add_command(app, "restore", "write a whole card from a binary file",
                                         [&options, restore_args] {
                                             run_restore(options, restore_args->file,
                                                         restore_args->code);
                                         });
    restore->add_option("FILE", restore_args->file, "image of the whole card")->required();
    line.add_secret(*restore, "--code", restore_args->code, "present this security code first",
                    "hex", "the code");
}

}  // namespace tavrix::cli
