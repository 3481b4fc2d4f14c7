#include "run_steps.h"

#include <algorithm>

#include "results.h"
#include "tavrix.h"

namespace tavrix::cli {

namespace {

// Bytes per library call: small enough for a smooth progress bar, large
// enough that the power-on each reader call sends costs little.
constexpr uint32_t STEP = 128;

void report(Session& session, Stage stage, uint32_t done, uint32_t total) {
    if (session.observer.progress) session.observer.progress(stage, done, total);
}

void stop_if_asked(Session& session) {
    if (session.observer.cancelled && session.observer.cancelled()) throw StepCancelled{};
}

}  // namespace

void need(int32_t code, Stage stage, const std::string& cause) {
    if (exit_status_for(code) == EXIT_OK) return;
    StageFailure failure{stage, code};
    failure.cause = cause;
    throw StepFailed{failure};
}

void need(const Session& session, int32_t code, Stage stage) { need(code, stage, session.calls.cause()); }

void need_span(const Session& session, int32_t code, Stage stage, uint32_t address, uint32_t length) {
    if (exit_status_for(code) != EXIT_OK) {
        StageFailure failure{stage, code};
        failure.address = address;
        failure.length = length;
        failure.cause = session.calls.cause();
        throw StepFailed{failure};
    }
}

Result run_guarded(Session& session, const std::function<void(Result& result)>& body) {
    Result result;
    try {
        body(result);
    } catch (const StepFailed& failed) {
        result.failure = failed.failure;
        result.failure->port = session.port;
    } catch (const StepCancelled&) {
        result.cancelled = true;
    }
    return result;
}

OpenPort::OpenPort(Session& session) : session_(session) {
    if (session_.calls.init_com(session_.port) != RC_OK) {
        StageFailure failure{Stage::open, 0};
        failure.cause = session_.calls.cause();  // before the close, which has its own
        session_.calls.close_com();              // opened, but could not be configured
        throw StepFailed{failure};
    }
}

OpenPort::~OpenPort() { session_.calls.close_com(); }

PoweredCard::PoweredCard(Session& session, const CardType& type) : session_(session) {
    // A failed power on or selection leaves the card as it is: no power off.
    need(session_, session_.calls.power_on(), Stage::power_on);
    need(session_, session_.calls.sele_card(type), Stage::select);
}

PoweredCard::~PoweredCard() { session_.calls.power_off(); }

void read_memory_into(Session& session, Result& result, const CardType& type, uint32_t address, uint32_t length,
                      Bytes& data, Stage stage) {
    data.assign(length, 0);
    result.moved = 0;
    result.total = length;
    report(session, stage, 0, length);
    for (uint32_t done = 0; done < length; done += STEP) {
        const uint32_t step = std::min(STEP, length - done);
        const uint32_t at = address + done;
        const int32_t rc = session.calls.read(type, at, step, data.data() + done);
        if (exit_status_for(rc) != EXIT_OK) data.resize(done);
        need_span(session, rc, Stage::read, at, step);
        result.moved = done + step;
        report(session, stage, done + step, length);
        if (done + step < length) stop_if_asked(session);
    }
}

Bytes read_memory(Session& session, Result& result, const CardType& type, uint32_t address, uint32_t length,
                  Stage stage) {
    Bytes data;
    read_memory_into(session, result, type, address, length, data, stage);
    return data;
}

void write_memory(Session& session, Result& result, const CardType& type, const Span& span) {
    const uint32_t length = static_cast<uint32_t>(span.data.size());
    result.moved = 0;
    result.total = length;
    report(session, Stage::write, 0, length);
    for (uint32_t done = 0; done < length; done += STEP) {
        const uint32_t step = std::min(STEP, length - done);
        const uint32_t at = span.address + done;
        need_span(session, session.calls.write(type, at, step, span.data.data() + done), Stage::write, at, step);
        result.moved = done + step;
        report(session, Stage::write, done + step, length);
        if (done + step < length) stop_if_asked(session);
    }
}

void write_span(Session& session, Result& result, const Request& request, const Span& span) {
    const CardType& type = *request.type;
    try {
        write_memory(session, result, type, span);
    } catch (StepFailed& refused) {
        // A card that wants its code presented says so.
        refused.failure.code_missing =
            exit_status_for(refused.failure.code) == EXIT_REFUSED && request.code.empty() && type.code_length != 0;
        throw;
    }
    if (!request.verify) {
        result.spans.push_back(span);
        return;
    }
    const uint32_t length = static_cast<uint32_t>(span.data.size());
    const Bytes back = read_memory(session, result, type, span.address, length, Stage::verify);
    for (uint32_t i = 0; i < length; ++i) {
        if (back[i] != span.data[i]) {
            StageFailure failure{Stage::verify, 0};
            failure.address = span.address;
            failure.length = length;
            failure.differs_at = span.address + i;
            throw StepFailed{failure};
        }
    }
    result.spans.push_back({span.address, back});
}

Bytes read_security_memory(Session& session) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    need(session, session.calls.rd_sm_str(bytes), Stage::read_security);
    return Bytes(bytes, bytes + 4);
}

void guard_attempts(const Request& request, Result& result, int attempts) {
    result.attempts_before = result.attempts_left = attempts;
    if (attempts == 0) throw StepFailed{{Stage::blocked, 0}};
    if (attempts == 1 && !request.last_attempt) throw StepFailed{{Stage::last_attempt, 0}};
}

void present_code(Session& session, Result& result, const Request& request, const std::string& code) {
    const CardType& type = *request.type;
    const bool counted = type.counter_mask != 0;
    // No counter read, no code sent: a presentation blind to the counter
    // could be the one that blocks the card.
    if (counted) guard_attempts(request, result, attempts_left(type, read_security_memory(session)[0]));
    result.code_presented = true;
    const int32_t rc = session.calls.chk_sc(type, code);
    const std::string cause = session.calls.cause();  // the counter's read clears it
    result.attempts_left = -1;  // an accepted code restores the counter; a refused one used an attempt
    if (exit_status_for(rc) == EXIT_REFUSED && counted) {
        try {
            result.attempts_left = attempts_left(type, read_security_memory(session)[0]);
        } catch (const StepFailed&) {
            // The counter is extra information; the refusal is the answer.
        }
    }
    need(rc, Stage::present_code, cause);
}

int attempts_now(Session& session, const CardType& type, Stage stage) {
    try {
        PoweredCard card(session, type);
        return attempts_left(type, read_security_memory(session)[0]);
    } catch (const StepFailed& failed) {
        // No answer now would be no answer to the step's own call either.
        if (exit_status_for(failed.failure.code) == EXIT_LINK) need(RC_LINK, stage, failed.failure.cause);
        return -1;  // the counter is extra information; the step's own call says what failed
    }
}

int attempts_left(const CardType& type, uint8_t counter) {
    int bits = 0;
    for (uint8_t rest = counter & type.counter_mask; rest != 0; rest &= rest - 1) ++bits;
    return bits;
}

}  // namespace tavrix::cli
