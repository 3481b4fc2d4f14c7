// The runs of the card memory and security operations.
#include "run_card.h"

#include <algorithm>

#include "run_steps.h"
#include "tavrix.h"

namespace tavrix::cli {

namespace {

// The protection bits, one character per byte from address 0.
std::string read_protection_bits(Session& session, const CardType& type) {
    std::string bits;
    constexpr uint32_t STEP = 128;  // the reader's count byte holds at most 255
    for (uint32_t at = 0; at < type.protect_bits; at += STEP) {
        const uint32_t count = std::min(STEP, type.protect_bits - at);
        std::string piece(count, '?');
        need(session, session.calls.rd_pmbit(at, count, &piece[0]), Stage::read_protection);
        bits += piece;
    }
    return bits;
}

// The port open and the card powered for the body.
Result on_card(const Request& request, Session& session, Done done,
               const std::function<void(Result&, const CardType&)>& body) {
    return run_guarded(session, [&](Result& result) {
        OpenPort port(session);
        PoweredCard card(session, *request.type);
        body(result, *request.type);
        result.done = done;
    });
}

}  // namespace

Result run_read(const Request& request, Session& session) {
    return on_card(request, session, Done::read, [&](Result& result, const CardType& type) {
        result.bytes = read_memory(session, result, type, request.address, request.length);
    });
}

Result run_dump(const Request& request, Session& session) {
    return on_card(request, session, Done::dumped, [&](Result& result, const CardType& type) {
        try {
            read_memory_into(session, result, type, 0, type.size, result.bytes);
        } catch (const StepFailed&) {
            result.partial = true;  // the bytes before the failed piece stay in result.bytes
            throw;
        }
        if (request.with_protection) result.protection = read_protection_bits(session, type);
    });
}

Result run_write(const Request& request, Session& session) {
    return on_card(request, session, Done::wrote, [&](Result& result, const CardType&) {
        if (!request.code.empty()) present_code(session, result, request, request.code);
        for (const Span& span : request.spans) {
            if (session.observer.cancelled && session.observer.cancelled()) throw StepCancelled{};
            write_span(session, result, request, span);
        }
    });
}

Result run_restore(const Request& request, Session& session) {
    Result result = run_write(request, session);
    if (!result.failure) result.done = Done::restored;
    return result;
}

Result run_code_present(const Request& request, Session& session) {
    return on_card(request, session, Done::code_accepted, [&](Result& result, const CardType& type) {
        present_code(session, result, request, request.code);
        if (request.with_security) {
            result.bytes = read_security_memory(session);
            result.attempts_left = attempts_left(type, result.bytes[0]);
        }
    });
}

Result run_code_change(const Request& request, Session& session) {
    return on_card(request, session, Done::code_changed, [&](Result& result, const CardType& type) {
        present_code(session, result, request, request.code);
        need(session, session.calls.cpwr_asc(type, request.new_code), Stage::change_code);
    });
}

Result run_code_write(const Request& request, Session& session) {
    return on_card(request, session, Done::code_written, [&](Result& result, const CardType&) {
        present_code(session, result, request, request.code);
        need(session, session.calls.wr_sc(request.new_code), Stage::write_code);
    });
}

Result run_protect(const Request& request, Session& session) {
    return on_card(request, session, Done::protection_read, [&](Result& result, const CardType& type) {
        result.protection = read_protection_bits(session, type);
    });
}

Result run_security(const Request& request, Session& session) {
    return on_card(request, session, Done::security_read, [&](Result& result, const CardType& type) {
        if (!request.code.empty()) present_code(session, result, request, request.code);
        result.bytes = read_security_memory(session);
        result.attempts_left = attempts_left(type, result.bytes[0]);
    });
}

}  // namespace tavrix::cli
