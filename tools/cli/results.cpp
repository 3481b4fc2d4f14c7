#include "results.h"

#include <cstdio>

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

const std::string LINK_LOG_HINT = "TAVRIX_LOG=stderr shows which, frame by frame";

std::string describe_result(int32_t code) {
    switch (code) {
    case RC_OK:
        return "success";
    case RC_LINK:
        // Every way the library comes to code 4; its frame log tells which.
        return "no usable answer from the reader (code 4): the port is not open or a write to it "
               "failed; no answer came within " + std::to_string(FIRST_BYTE_DEADLINE_MS / 1000) +
               " s; a reply broke off; a reply was malformed (a wrong lead or status byte, or the "
               "wrong length); the reader answered result 0 where data was due, or result 4 of its "
               "own; or the line could not be brought back in step after an earlier broken reply. " +
               LINK_LOG_HINT;
    case RC_VERIFY:
        return "a reply failed its check byte, or what came back differs from what was sent "
               "(code 10)";
    case RC_RECORD:
        return "the card holds no guest record, or its directory or a block is malformed "
               "(code 16)";
    case RC_CARD_TYPE:
        return "the card lacks the 4442 answer-to-reset header (code 17)";
    default:
        break;
    }
    if (code > 0 && code <= 255) {
        char text[80];
        std::snprintf(text, sizeof text, "the reader refused the command: result byte 0x%02X", code);
        return text;
    }
    return "unexpected result " + std::to_string(code);
}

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
    default:
        return EXIT_REFUSED;
    }
}

void check_result(int32_t code, const std::string& what) {
    const ExitStatus status = exit_status_for(code);
    if (status != EXIT_OK) throw Failure(status, what + ": " + describe_result(code));
}

void bad_input(const std::string& message) { throw Failure(EXIT_BAD_INPUT, message); }

}  // namespace tavrix::cli
