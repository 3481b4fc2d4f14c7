// tavrix: the reader library from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "card_types.h"
#include "commands.h"
#include "results.h"
#include "secret_input.h"

using namespace tavrix::cli;

namespace {

std::vector<std::string> card_type_list() {
    std::vector<std::string> names;
    for (const CardType& type : card_types()) names.push_back(type.name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Drives a contact IC-card reader on one of the ports COM1 to COM8.", "tavrix"};
    app.require_subcommand(1);
    app.fallthrough();
    app.footer("Exit status: 0 done, 1 refused by the reader or the card, 2 port or link failure,\n"
               "3 bad command line, 4 bad input (hex text, file, span outside the card).");

    GlobalOptions options;
    app.add_option("--port", options.port, "port 1 to 8 (COM1 to COM8)")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    app.add_option("--card", options.card, "card type: " + card_type_names())
        ->check(CLI::IsMember(card_type_list()))
        ->capture_default_str();
    app.add_flag("--trace", options.trace, "show every library call and its result on stderr");
    app.add_flag("--show-secrets", options.show_secrets, "show card codes and keys in traces and output");

    CLI::App* ports = app.add_subcommand("ports", "list which of COM1 to COM8 can be opened");
    CLI::App* check = app.add_subcommand("check", "check that the reader answers (handshake, inquire)");

    CLI::App* power = app.add_subcommand("power", "switch card power on or off");
    std::string power_state;
    power->add_option("STATE", power_state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));

    CLI::App* beep = app.add_subcommand("beep", "make the reader beep");
    std::string beep_value = "1";
    beep->add_option("VALUE", beep_value, "beep value passed to the reader, 0 to 255")->capture_default_str();

    CLI::App* eject = app.add_subcommand("eject", "eject the card");

    ReadOutput read_output;
    CLI::App* read = app.add_subcommand("read", "read LEN bytes of card memory from ADDR");
    std::string read_address, read_length;
    read->add_option("ADDR", read_address, "first address (decimal, or hex with 0x)")->required();
    read->add_option("LEN", read_length, "number of bytes")->required();
    read->add_flag("--hex", read_output.as_hex, "print hex text instead of a hexdump");
    read->add_option("--output,-o", read_output.file, "write the raw bytes to this file");

    WriteInput write_input;
    CLI::App* write = app.add_subcommand("write", "write bytes to card memory from ADDR");
    std::string write_address;
    write->add_option("ADDR", write_address, "first address (decimal, or hex with 0x)")->required();
    write->add_option("DATA", write_input.hex, "the bytes as hex text");
    write->add_option("--file,-f", write_input.file, "take the raw bytes from this file");
    write->add_option("--code", write_input.code, "present this security code first (hex; - reads it from standard input)");
    write->add_flag("--verify", write_input.verify, "read the bytes back and compare");

    ReadOutput dump_output;
    CLI::App* dump = app.add_subcommand("dump", "read the whole card");
    dump->add_flag("--hex", dump_output.as_hex, "print hex text instead of a hexdump");
    dump->add_option("--output,-o", dump_output.file, "write the raw bytes to this file");

    CLI::App* restore = app.add_subcommand("restore", "write a whole card from a binary file");
    std::string restore_file, restore_code;
    restore->add_option("FILE", restore_file, "image of the whole card")->required();
    restore->add_option("--code", restore_code, "present this security code first (hex; - reads it from standard input)");

    CLI::App* code = app.add_subcommand("code", "present, change or write the security code");
    code->require_subcommand(1);
    std::string presented, new_code, old_code;
    CLI::App* code_present = code->add_subcommand("present", "present the code to the card");
    code_present->add_option("CODE", presented, "the code (hex; - reads it from standard input)")->required();
    CLI::App* code_change = code->add_subcommand("change", "change the code (change command)");
    code_change->add_option("NEW", new_code, "the new code (hex; - reads it from standard input)")->required();
    code_change->add_option("--code", old_code, "the present code (hex; - reads it from standard input)")->required();
    CLI::App* code_write = code->add_subcommand("write", "write a new code (write-code command)");
    code_write->add_option("NEW", new_code, "the new code (hex; - reads it from standard input)")->required();
    code_write->add_option("--code", old_code, "the present code (hex; - reads it from standard input)")->required();

    CLI::App* protect = app.add_subcommand("protect", "show the protection bits");
    CLI::App* security = app.add_subcommand("security", "show the security memory");
    std::string security_code;
    security->add_option("--code", security_code, "present this code first, so that the code reads (- reads it from standard input)");

    CLI::App* guest = app.add_subcommand("guest", "read or write a guest card");
    guest->require_subcommand(1);
    std::string guest_file, guest_code;
    CLI::App* guest_read = guest->add_subcommand("read", "read the guest card as 192 hex characters");
    guest_read->add_option("--output,-o", guest_file, "write the text to this file");
    std::string format_code, format_current;
    CLI::App* guest_format = guest->add_subcommand("format", "make a 4442 card a guest card with an empty record");
    guest_format->add_option("--code", format_code, "the card code to use from now on (6 hex digits; - reads it from standard input)")->required();
    guest_format->add_option("--current", format_current, "the card's present security code (6 hex digits; - reads it from standard input)")
        ->required();
    CLI::App* guest_write = guest->add_subcommand("write", "write a guest card from a text file");
    guest_write->add_option("FILE", guest_file, "192 hex characters, as guest read writes them")->required();
    guest_write->add_option("--code", guest_code, "the card code (6 hex digits; - reads it from standard input)")->required();

    std::string cipher_key, cipher_text;
    CLI::App* encrypt = app.add_subcommand("encrypt", "encipher hex text under a key (no reader needed)");
    CLI::App* decrypt = app.add_subcommand("decrypt", "decipher hex text under a key (no reader needed)");
    for (CLI::App* cipher : {encrypt, decrypt}) {
        cipher->add_option("KEY", cipher_key, "the key, 6 hex digits (- reads it from standard input)")->required();
        cipher->add_option("TEXT", cipher_text, "groups of 6 hex digits")->required();
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "tavrix: %s\nRun 'tavrix --help' for the commands and options.\n", e.what());
        return EXIT_USAGE;
    }

    try {
        // Secrets given as "-" come from standard input, in this order.
        read_secrets_from_input({{&presented, "the code"},
                                 {&new_code, "the new code"},
                                 {&old_code, "the present code"},
                                 {&write_input.code, "the code"},
                                 {&restore_code, "the code"},
                                 {&security_code, "the code"},
                                 {&format_code, "the card code"},
                                 {&format_current, "the present code"},
                                 {&guest_code, "the card code"},
                                 {&cipher_key, "the key"}});
        if (*ports) run_ports(options);
        else if (*check) run_check(options);
        else if (*power) run_power(options, power_state == "on");
        else if (*beep) run_beep(options, parse_number(beep_value, "the beep value", 255));
        else if (*eject) run_eject(options);
        else if (*read) run_read(options, read_address, read_length, read_output);
        else if (*write) run_write(options, write_address, write_input);
        else if (*dump) run_dump(options, dump_output);
        else if (*restore) run_restore(options, restore_file, restore_code);
        else if (*code_present) run_code_present(options, presented);
        else if (*code_change) run_code_change(options, new_code, old_code);
        else if (*code_write) run_code_write(options, new_code, old_code);
        else if (*protect) run_protect(options);
        else if (*security) run_security(options, security_code);
        else if (*guest_read) run_guest_read(options, guest_file);
        else if (*guest_format) run_guest_format(options, format_code, format_current);
        else if (*guest_write) run_guest_write(options, guest_file, guest_code);
        else if (*encrypt) run_cipher(options, true, cipher_key, cipher_text);
        else if (*decrypt) run_cipher(options, false, cipher_key, cipher_text);
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "tavrix: %s\n", failure.what());
        return failure.status();
    }
    return EXIT_OK;
}
