#include "session.h"

#include <cstdio>

#include "hex.h"
#include "results.h"
#include "tavrix.h"

namespace tavrix::cli {

int32_t Tracer::record(const std::string& call, int32_t result) const {
    if (enabled_) std::fprintf(stderr, "trace: %s = %d\n", call.c_str(), static_cast<int>(result));
    return result;
}

std::string Tracer::secret(const std::string& text) const {
    return show_secrets_ ? text : std::string(text.size(), '*');
}

PortSession::PortSession(int number, const Tracer& tracer) : tracer_(tracer) {
    const int32_t rc = tracer_.record("init_com(" + std::to_string(number - 1) + ")", init_com(number - 1));
    if (rc != RC_OK) {
        tracer_.record("close_com()", close_com());  // opened, but could not be configured
        throw Failure(EXIT_LINK, "cannot open " + port_label(number) +
                                     ": it is absent, or in use by another program");
    }
}

PortSession::~PortSession() { tracer_.record("close_com()", close_com()); }

CardSession::CardSession(const PortSession& port, const CardType& type) : port_(port), type_(type) {
    check_result(tracer().record("power_on()", power_on()), "card power on");
    check_result(tracer().record("sele_card(" + std::to_string(type.select_code) + ")",
                                 sele_card(type.select_code)),
                 "selecting card type " + type.name);
}

CardSession::~CardSession() { tracer().record("power_off()", power_off()); }

std::string card_code_text(const CardType& type, const std::string& text, const std::string& what) {
    if (type.code_length == 0) bad_input("a " + type.name + " card has no security code");
    const std::string code = normalized_hex(text, what);
    if (code.size() != 2 * type.code_length)
        bad_input("the code of a " + type.name + " card is " + std::to_string(type.code_length) +
                  " bytes (" + std::to_string(2 * type.code_length) + " hex digits)");
    return code;
}

void CardSession::present_code(const std::string& code_text) {
    const std::string code = card_code_text(type_, code_text, "the code");
    const int32_t length = static_cast<int32_t>(type_.code_length);
    const int32_t rc = tracer().record(
        "chk_sc(0, " + std::to_string(length) + ", \"" + tracer().secret(code) + "\")",
        chk_sc(0, length, code.c_str()));
    check_result(rc, "presenting the code");
}

}  // namespace tavrix::cli
