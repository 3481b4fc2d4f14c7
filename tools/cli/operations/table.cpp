// The table: one entry per operation, looked up by name by both adapters.
#include "operation.h"
#include "parse.h"
#include "results.h"
#include "run_card.h"

namespace tavrix::cli {

namespace {

// Every operation takes "last_attempt": going on with one attempt left was
// asked for (the command line's --last-attempt, the page's confirmation).
std::function<Request(const Fields&)> guarded(Request (*parse)(const Fields&)) {
    return [parse](const Fields& input) {
        Request request = parse(input);
        request.last_attempt = flag_field(input, "last_attempt", false);
        return request;
    };
}

}  // namespace

const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"check", false, guarded(parse_no_input), run_check},
        {"power", false, guarded(parse_power), run_power},
        {"beep", false, guarded(parse_beep), run_beep},
        {"eject", false, guarded(parse_no_input), run_eject},
        {"read", true, guarded(parse_read), run_read},
        {"write", true, guarded(parse_write), run_write},
        {"dump", true, guarded(parse_dump), run_dump},
        {"restore", true, guarded(parse_restore), run_restore},
        {"code present", true, guarded(parse_code_present), run_code_present},
        {"code change", true, guarded(parse_code_change), run_code_change},
        {"code write", true, guarded(parse_code_write), run_code_write},
        {"protect", true, guarded(parse_protect), run_protect},
        {"security", true, guarded(parse_security), run_security},
        {"guest read", false, guarded(parse_no_input), run_guest_read},
        {"guest write", false, guarded(parse_guest_write), run_guest_write},
        {"guest format", true, guarded(parse_guest_format), run_guest_format},
        {"cipher", false, guarded(parse_cipher), run_cipher},
    };
    return table;
}

const Operation& operation(const std::string& name) {
    for (const Operation& entry : operations())
        if (entry.name == name) return entry;
    bad_input("no such operation: " + name);
}

const char* stage_name(Stage stage) {
    switch (stage) {
    case Stage::open: return "open";
    case Stage::power_on: return "power_on";
    case Stage::select: return "select";
    case Stage::present_code: return "present_code";
    case Stage::read: return "read";
    case Stage::write: return "write";
    case Stage::verify: return "verify";
    case Stage::read_security: return "read_security";
    case Stage::change_code: return "change_code";
    case Stage::write_code: return "write_code";
    case Stage::read_protection: return "read_protection";
    case Stage::handshake: return "handshake";
    case Stage::inquire: return "inquire";
    case Stage::power_off: return "power_off";
    case Stage::beep: return "beep";
    case Stage::eject: return "eject";
    case Stage::read_guest: return "read_guest";
    case Stage::write_guest: return "write_guest";
    case Stage::guest_header: return "guest_header";
    case Stage::encipher_card_code: return "encipher_card_code";
    case Stage::write_card_code: return "write_card_code";
    case Stage::write_empty_record: return "write_empty_record";
    case Stage::cipher: return "cipher";
    case Stage::last_attempt: return "last_attempt";
    case Stage::blocked: return "blocked";
    }
    return "unknown";
}

}  // namespace tavrix::cli
