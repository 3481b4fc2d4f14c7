// The tool's card operations, once for the command line and the console:
// each entry of the table turns its input (Fields) into a checked Request,
// and carries that out on the reader, returning a Result that holds what
// was done and found, or the stage that failed with the library's code.
// run makes no message: the adapters (cli_adapter.*, the console's
// card_jobs.*) say what happened, through operation_text.h.
#ifndef TAVRIX_CLI_OPERATIONS_OPERATION_H
#define TAVRIX_CLI_OPERATIONS_OPERATION_H

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card_types.h"
#include "fields.h"
#include "hex.h"
#include "library_calls.h"
#include "session.h"

namespace tavrix::cli {

struct Span {
    uint32_t address = 0;
    Bytes data;
};

// What parse made of the input, checked: an operation reads the parts it takes.
struct Request {
    const CardType* type = nullptr;
    uint32_t address = 0, length = 0;  // read
    std::vector<Span> spans;           // write, restore
    std::string code;                  // the present code, upper-case hex; empty: none given
    std::string new_code;              // code change and write; guest format's card code
    bool verify = false;               // write: read back and compare
    bool last_attempt = false;         // a code may be presented with one attempt left
    bool with_protection = false;      // dump: the protection bits too
    bool with_security = false;        // code present: the security memory after
    bool read_back = false;            // guest write: the guest card read again
    bool on = false;                   // power
    bool encrypt = true;               // cipher
    uint32_t value = 0;                // beep
    std::string key, text;             // cipher; guest write's 192 hex digits
    std::string file;                  // the file the input came from, for messages
};

// Where a run stopped.
enum class Stage {
    open, power_on, select, present_code, read, write, verify, read_security, change_code, write_code,
    read_protection, handshake, inquire, power_off, beep, eject, read_guest, write_guest, guest_header,
    encipher_card_code, write_card_code, write_empty_record, cipher,
    last_attempt,  // one attempt left and going on not asked for: no code presented
    blocked,       // no attempt left: no code presented
};
const char* stage_name(Stage stage);

struct StageFailure {
    Stage stage = Stage::open;
    int32_t code = 0;  // the library's result code (none for open and verify)
    // read, write, verify: the piece or span; verify: the first byte that differs.
    uint32_t address = 0, length = 0, differs_at = 0;
    bool code_missing = false;  // a write refused on a card with a code, none given
    int port = 0;               // open: the port that would not open
    // The library's words for the failed call (tavrix_last_error), read
    // right after it; empty where the failure is the tool's own finding.
    std::string cause = {};
};

enum class Done {
    reader_answers, power_switched, beeped, ejected, read, dumped, wrote, restored, code_accepted, code_changed,
    code_written, protection_read, security_read, guest_read, guest_written, guest_formatted, ciphered,
};

struct Result {
    std::optional<StageFailure> failure;  // none: done
    bool cancelled = false;
    Done done = Done::reader_answers;
    Bytes bytes;                 // memory read; the security memory (counter, code)
    std::vector<Span> spans;     // written (read back when verified)
    std::string protection;      // '1' writable, '0' protected, one per byte
    std::string text;            // guest card text, ciphered text
    int attempts_left = -1;      // where a code was involved and the card said; -1: not known
    int attempts_before = -1;    // before the code was presented (-1: not read, or no counter)
    bool code_presented = false; // a code went to the card: its counter may have changed
    uint32_t moved = 0, total = 0;  // how far the latest transfer got
    // dump: the bytes read before a failed piece, kept in bytes.
    bool partial = false;
};

// What a run tells as it goes, between steps: a transfer's bytes (0 at its
// start, total at its end), and whether to stop.
struct Observer {
    std::function<void(Stage stage, uint32_t done, uint32_t total)> progress;
    std::function<bool()> cancelled;
};

// The reader a run reaches: the port it opens, the traced calls.
struct Session {
    int port;
    TracedCalls calls;
    Observer observer;
};

struct Operation {
    std::string name;    // "read", "code present", "guest write", ...
    bool powers_card;    // runs with the card powered and selected
    std::function<Request(const Fields& input)> parse;  // throws bad input
    std::function<Result(const Request& request, Session& session)> run;
};

const std::vector<Operation>& operations();
// The operation of this name; there is one for each name the adapters use.
const Operation& operation(const std::string& name);

// Set bits of the error counter under the card type's counter mask.
int attempts_left(const CardType& type, uint8_t counter);

}  // namespace tavrix::cli

#endif
