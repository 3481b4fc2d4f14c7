// The subcommands. Each prints its result on stdout and throws a Failure
// for anything that went wrong; the card work is an operation of the table
// (operations/operation.h) that cli_adapter.h runs.
#ifndef TAVRIX_CLI_COMMANDS_H
#define TAVRIX_CLI_COMMANDS_H

#include <stdint.h>

#include <optional>
#include <string>

#include "hex.h"
#include "session.h"

namespace tavrix::cli {

// Reader.
int run_ports(const GlobalOptions& options);
void run_check(const GlobalOptions& options);
void run_power(const GlobalOptions& options, bool on);
void run_beep(const GlobalOptions& options, const std::string& value);  // 0 to 255
void run_eject(const GlobalOptions& options);

// Card memory. Output: a hexdump on stdout, hex text with as_hex, or the
// raw bytes into a file.
struct ReadOutput {
    bool as_hex = false;
    std::string file;           // empty: stdout
    bool keep_partial = false;  // dump: a failed dump's bytes go to FILE.partial
};
void run_read(const GlobalOptions& options, const std::string& address, const std::string& length,
              const ReadOutput& output);
struct WriteInput {
    std::string hex;   // hex text, or
    std::string file;  // a binary file
    std::string code;  // presented first when not empty
    bool verify = false;
};
void run_write(const GlobalOptions& options, const std::string& address, const WriteInput& input);
void run_dump(const GlobalOptions& options, const ReadOutput& output);
// The card types with their sizes, codes and memory maps.
void run_cards();
void run_restore(const GlobalOptions& options, const std::string& file, const std::string& code);

// Security.
void run_code_present(const GlobalOptions& options, const std::string& code);
void run_code_change(const GlobalOptions& options, const std::string& new_code,
                     const std::string& old_code);
void run_code_write(const GlobalOptions& options, const std::string& new_code,
                    const std::string& old_code);
void run_protect(const GlobalOptions& options);
void run_security(const GlobalOptions& options, const std::string& code);

// Guest card and cipher.
void run_guest_read(const GlobalOptions& options, const std::string& file);
// Makes a 4442 card a guest card: directory, security code from the card
// code, an empty record. current_code is the card's present security code.
void run_guest_format(const GlobalOptions& options, const std::string& code,
                      const std::string& current_code);
void run_guest_write(const GlobalOptions& options, const std::string& file, const std::string& code);
void run_cipher(const GlobalOptions& options, bool encrypt, const std::string& key,
                const std::string& text);

}  // namespace tavrix::cli

#endif
