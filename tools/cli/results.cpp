/*
 * Translates the library's result codes into sentences and exit statuses, and ends a command by
 * throwing Failure, which carries both. check_result joins the two translations for calls whose
 * one success code is RC_OK. The calls with a success code of their own are known only to
 * describe_call_result, so their results must be tested before check_result sees them.
 */
#include "results.h"

#include <cstdio>

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace tavrix::cli {

std::string describe_result(int32_t code) {
    switch (code) {
    case RC_OK:
        return "success";
    case RC_LINK:
        return "no answer from the reader within " + std::to_string(FIRST_BYTE_DEADLINE_MS / 1000) +
               " s, or a reply that broke off or was malformed (code 4)";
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
    // Codes in this range without a case above are shown as the reader's own result byte: 105
    // gives "result byte 0x69". Negative codes and those above 255 fall through to the last line.
    if (code > 0 && code <= 255) {
        char text[80];
        std::snprintf(text, sizeof text, "the reader refused the command: result byte 0x%02X", code);
        return text;
    }
    return "unexpected result " + std::to_string(code);
}

std::string describe_call_result(const std::string& call, int32_t code) {
    if (call == "inquire" && code == RC_INQUIRE_OK) return "success";
    if ((call == "ic_init" || call == "auto_init") && code == RC_DEVICE_OPEN) return "success";
    return describe_result(code);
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

void check_result(int32_t code, const std::string& what) {
    const ExitStatus status = exit_status_for(code);
    if (status != EXIT_OK) throw Failure(status, what + ": " + describe_result(code));
}

void bad_input(const std::string& message) { throw Failure(EXIT_BAD_INPUT, message); }

}  // namespace tavrix::cli
