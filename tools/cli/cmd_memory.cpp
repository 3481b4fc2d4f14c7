// read, write, dump, restore: the operations of that name, and their output.
#include <cstdio>
#include <memory>

#include "card_types.h"
#include "cli_adapter.h"
#include "command_line.h"
#include "commands.h"
#include "operations/operation_text.h"
#include "operations/parse.h"
#include "results.h"

namespace tavrix::cli {

namespace {

void print_or_save(const Bytes& data, uint32_t address, const ReadOutput& output,
                   const std::string& what) {
    // A file name takes precedence over as_hex: with both given, the file gets the raw bytes and
    // no hex text is printed.
    if (!output.file.empty()) {
        write_file(output.file, std::string(data.begin(), data.end()));
        std::printf("%s: %s written to %s\n", what.c_str(), byte_count(data.size()).c_str(),
                    output.file.c_str());
    } else if (output.as_hex) {
        std::printf("%s\n", to_hex(data).c_str());
    } else {
        // The address matters only in this form, where hexdump takes it along with the data.
        std::fputs(hexdump(data, address).c_str(), stdout);
    }
}

}  // namespace

void run_read(const GlobalOptions& options, const std::string& address_arg,
              const std::string& length_arg, const ReadOutput& output) {
    const Performed done = perform(options, "read", Fields().text("address", address_arg).text("length", length_arg));
    print_or_save(done.result.bytes, done.request.address, output,
                  "read " + span_text(done.request.address, done.request.length));
}

void run_write(const GlobalOptions& options, const std::string& address_arg, const WriteInput& input) {
    const Performed done = perform(options, "write",
                                   Fields()
                                       .text("address", address_arg)
                                       .text("hex", input.hex)
                                       .text("file", input.file)
                                       .text("code", input.code)
                                       .flag("verify", input.verify));
    const Span& span = done.result.spans.front();
    std::printf("%s\n", wrote_text(span, input.verify).c_str());
}

// What became of the bytes of a dump that failed part-way.
std::string partial_dump_note(const Result& result, const ReadOutput& output) {
    if (output.file.empty()) return ", and nothing was printed";
    const std::string kept = output.file + ".partial";
    if (output.keep_partial && !result.bytes.empty()) {
        write_file(kept, std::string(result.bytes.begin(), result.bytes.end()));
        return " and kept in " + kept + "; " + output.file + " was not written";
    }
    return ", and no file was written" +
           (result.bytes.empty() ? std::string() : " (--keep-partial keeps them in " + kept + ")");
}

void run_dump(const GlobalOptions& options, const ReadOutput& output) {
    const Performed done = perform_run(options, "dump", Fields());
    if (done.result.failure) {
        const Failure failure = failure_of(done.request, done.result);
        if (!done.result.partial) throw failure;
        throw Failure(failure.status(), failure.what() + partial_dump_note(done.result, output), failure.next_step());
    }
    print_or_save(done.result.bytes, 0, output, "dumped the " + done.request.type->name + " card");
}

void run_cards() {
    for (const CardType& type : card_types()) {
        std::string code = "no code";
        if (type.code_length > 0)
            code = "a code of " + byte_count(type.code_length) + ", " +
                   std::to_string(attempts_left(type, type.counter_mask)) + " attempts";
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
    const Performed done = perform(options, "restore", Fields().text("file", file).text("code", code));
    std::printf("restored %zu bytes of the %s card from %s\n", done.request.spans.front().data.size(),
                done.request.type->name.c_str(), file.c_str());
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
    CLI::Option* dump_file = dump->add_option("--output,-o", dump_output->file, "write the raw bytes to this file");
    dump->add_flag("--keep-partial", dump_output->keep_partial,
                   "if the dump fails part-way, keep the bytes read in FILE.partial")
        ->needs(dump_file);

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
