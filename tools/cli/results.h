// What a result code of the library means to a person and to a script: the
// one place where codes become messages and exit statuses.
#ifndef TAVRIX_CLI_RESULTS_H
#define TAVRIX_CLI_RESULTS_H

#include <stdint.h>

#include <stdexcept>
#include <string>

namespace tavrix::cli {

// Exit statuses; docs/cli.md lists them for scripts.
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_REFUSED = 1,    // the reader or the card refused, or card data is not as expected
    EXIT_LINK = 2,       // the port cannot be opened, or the reader does not answer properly
    EXIT_USAGE = 3,      // the command line is wrong
    EXIT_BAD_INPUT = 4,  // bad hex text, a file that cannot be used, a span outside the card
};

// The sentence for a result code: the library's own (tavrix_result_text),
// so that the tool, the console and the bindings say the same.
std::string describe_result(int32_t code);
// The sentence for what the named library call returned: "success" for its
// own success (RC_INQUIRE_OK from inquire, RC_DEVICE_OPEN from ic_init and
// auto_init, else 0), describe_result otherwise.
std::string describe_call_result(const std::string& call, int32_t code);
// Whether that code is the named call's own success.
bool call_succeeded(const std::string& call, int32_t code);
// The exit status for a result code (EXIT_OK for success).
ExitStatus exit_status_for(int32_t code);

// A failure that ends the command: its message, exit status and, where
// the cause tells one, the next step for the person (its own line).
class Failure : public std::runtime_error {
public:
    Failure(ExitStatus status, const std::string& message, std::string next_step = {})
        : std::runtime_error(message), status_(status), next_step_(std::move(next_step)) {}
    ExitStatus status() const { return status_; }
    const std::string& next_step() const { return next_step_; }

private:
    ExitStatus status_;
    std::string next_step_;
};


// Bad input from the user.
[[noreturn]] void bad_input(const std::string& message);

}  // namespace tavrix::cli

#endif
