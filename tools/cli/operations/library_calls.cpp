#include "library_calls.h"

#include "tavrix.h"

namespace tavrix::cli {

namespace {

const LibraryCalls* g_calls = nullptr;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string span_call(const char* name, uint32_t at, uint32_t count) {
    return std::string(name) + "(" + std::to_string(at) + ", " + std::to_string(count) + ", buffer)";
}

}  // namespace

const LibraryCalls& real_library_calls() {
    static const LibraryCalls calls = [] {
        LibraryCalls c;
        c.init_com = [](int32_t index) { return ::init_com(index); };
        c.close_com = [] { return ::close_com(); };
        c.hand_shake = [] { return ::hand_shake(); };
        c.power_on = [] { return ::power_on(); };
        c.power_off = [] { return ::power_off(); };
        c.card_out = [] { return ::card_out(); };
        c.inquire = [](int32_t value) { return ::inquire(value); };
        c.sele_card = [](int32_t code) { return ::sele_card(code); };
        c.beep = [](int32_t value) { return ::beep(value); };
        c.chk_sc = [](int32_t zone, int32_t length, const char* code) { return ::chk_sc(zone, length, code); };
        c.cpwr_asc = [](int32_t zone, int32_t address, int32_t length, const char* code) {
            return ::cpwr_asc(zone, address, length, code);
        };
        c.wr_sc = [](const char* code) { return ::wr_sc(code); };
        c.rd_pmbit = [](int32_t zone, int32_t at, int32_t count, char* bits) { return ::rd_pmbit(zone, at, count, bits); };
        c.rd_sm_str = [](unsigned char* bytes) { return ::rd_sm_str(bytes); };
        c.mscarddata = [](char* text) { return ::mscarddata(text); };
        c.msguestcard = [](const char* text, const char* code) { return ::msguestcard(text, code); };
        c.encryp_asc = [](int32_t count, const char* key, char* data) { return ::encryp_asc(count, key, data); };
        c.unencryp_asc = [](int32_t count, const char* key, char* data) { return ::unencryp_asc(count, key, data); };
        c.read = [](const CardType& type, int32_t at, int32_t count, unsigned char* bytes) {
            return type.read(at, count, bytes);
        };
        c.write = [](const CardType& type, int32_t at, int32_t count, const unsigned char* bytes) {
            return type.write(at, count, bytes);
        };
        c.last_error = [] {
            char text[256];
            const int32_t length = ::tavrix_last_error(text, sizeof text);
            if (length < static_cast<int32_t>(sizeof text)) return std::string(text, length > 0 ? length : 0);
            std::string whole(static_cast<size_t>(length) + 1, '\0');  // a longer cause: read it whole
            whole.resize(static_cast<size_t>(::tavrix_last_error(&whole[0], length + 1)));
            return whole;
        };
        return c;
    }();
    return calls;
}

const LibraryCalls& library_calls() { return g_calls != nullptr ? *g_calls : real_library_calls(); }

LibraryCallsOverride::LibraryCallsOverride(const LibraryCalls& calls) : before_(g_calls) { g_calls = &calls; }

LibraryCallsOverride::~LibraryCallsOverride() { g_calls = before_; }

int32_t TracedCalls::done(const std::string& call, int32_t rc, int32_t success) {
    cause_ = rc == success || !calls_.last_error ? std::string() : calls_.last_error();
    return tracer_.record(call, rc);
}

int32_t TracedCalls::init_com(int port_number) {
    return done("init_com(" + std::to_string(port_number - 1) + ")", calls_.init_com(port_number - 1));
}

int32_t TracedCalls::close_com() { return done("close_com()", calls_.close_com()); }

int32_t TracedCalls::hand_shake() { return done("hand_shake()", calls_.hand_shake()); }

int32_t TracedCalls::inquire() { return done("inquire(0)", calls_.inquire(0), RC_INQUIRE_OK); }

int32_t TracedCalls::power_on() { return done("power_on()", calls_.power_on()); }

int32_t TracedCalls::power_off() { return done("power_off()", calls_.power_off()); }

int32_t TracedCalls::sele_card(const CardType& type) {
    return done("sele_card(" + std::to_string(type.select_code) + ")", calls_.sele_card(type.select_code));
}

int32_t TracedCalls::beep(int32_t value) {
    return done("beep(" + std::to_string(value) + ")", calls_.beep(value));
}

int32_t TracedCalls::card_out() { return done("card_out()", calls_.card_out()); }

int32_t TracedCalls::chk_sc(const CardType& type, const std::string& code) {
    const int32_t length = static_cast<int32_t>(type.code_length);
    return done("chk_sc(0, " + std::to_string(length) + ", " + quoted(tracer_.secret(code)) + ")",
                          calls_.chk_sc(0, length, code.c_str()));
}

int32_t TracedCalls::cpwr_asc(const CardType& type, const std::string& code) {
    const int32_t length = static_cast<int32_t>(type.code_length);
    return done("cpwr_asc(0, 0, " + std::to_string(length) + ", " + quoted(tracer_.secret(code)) + ")",
                          calls_.cpwr_asc(0, 0, length, code.c_str()));
}

int32_t TracedCalls::wr_sc(const std::string& code) {
    return done("wr_sc(" + quoted(tracer_.secret(code)) + ")", calls_.wr_sc(code.c_str()));
}

int32_t TracedCalls::rd_pmbit(uint32_t at, uint32_t count, char* bits) {
    return done("rd_pmbit(0, " + std::to_string(at) + ", " + std::to_string(count) + ", buffer)",
                          calls_.rd_pmbit(0, static_cast<int32_t>(at), static_cast<int32_t>(count), bits));
}

int32_t TracedCalls::rd_sm_str(unsigned char* bytes4) {
    return done("rd_sm_str(buffer)", calls_.rd_sm_str(bytes4));
}

int32_t TracedCalls::mscarddata(char* text192) {
    return done("mscarddata(buffer)", calls_.mscarddata(text192));
}

int32_t TracedCalls::msguestcard(const std::string& text, const std::string& code) {
    return done("msguestcard(text, " + quoted(tracer_.secret(code)) + ")",
                          calls_.msguestcard(text.c_str(), code.c_str()));
}

int32_t TracedCalls::cipher(bool encrypt, int32_t groups, const std::string& key, char* data, const char* buffer) {
    const std::string call = std::string(encrypt ? "encryp_asc" : "unencryp_asc") + "(" + std::to_string(groups) +
                             ", " + quoted(tracer_.secret(key)) + ", " + buffer + ")";
    const int32_t rc = encrypt ? calls_.encryp_asc(groups, key.c_str(), data) : calls_.unencryp_asc(groups, key.c_str(), data);
    return done(call, rc);
}

int32_t TracedCalls::read(const CardType& type, uint32_t at, uint32_t count, unsigned char* bytes) {
    return done(span_call(type.read_call, at, count),
                          calls_.read(type, static_cast<int32_t>(at), static_cast<int32_t>(count), bytes));
}

int32_t TracedCalls::write(const CardType& type, uint32_t at, uint32_t count, const unsigned char* bytes) {
    return done(span_call(type.write_call, at, count),
                          calls_.write(type, static_cast<int32_t>(at), static_cast<int32_t>(count), bytes));
}

}  // namespace tavrix::cli
