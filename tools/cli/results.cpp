#include "results.h"

#include "tavrix.h"

namespace tavrix::cli {

std::string describe_result(int32_t code) { return tavrix_result_text(code); }

bool call_succeeded(const std::string& call, int32_t code) {
    if (call == "inquire") return code == RC_INQUIRE_OK;
    if (call == "ic_init" || call == "auto_init") return code == RC_DEVICE_OPEN;
    return code == RC_OK;
}

std::string describe_call_result(const std::string& call, int32_t code) {
    return call_succeeded(call, code) ? describe_result(RC_OK) : describe_result(code);
}

ExitStatus exit_status_for(int32_t code) {
    // RC_INQUIRE_OK and RC_DEVICE_OPEN count as success only where their
    // calls return them, so their callers test for them.
    switch (code) {
    case RC_OK:
        return EXIT_OK;
    case RC_LINK:
        return EXIT_LINK;
    // Failed checks, malformed card data and unknown codes all count as refused; only RC_LINK
    // points to the port.
    default:
        return EXIT_REFUSED;
    }
}

void bad_input(const std::string& message) { throw Failure(EXIT_BAD_INPUT, message); }

}  // namespace tavrix::cli
