// What the runs share: a failed step unwinds to the run's end (so that the
// card is powered off and the port closed, as the session objects leave),
// where it becomes the Result's failure.
#ifndef TAVRIX_CLI_OPERATIONS_RUN_STEPS_H
#define TAVRIX_CLI_OPERATIONS_RUN_STEPS_H

#include <functional>

#include "operation.h"

namespace tavrix::cli {

// Thrown by a step that failed; caught by run_guarded.
struct StepFailed {
    StageFailure failure;
};
// Thrown between steps once the observer asks to stop.
struct StepCancelled {};

// Fails the step unless code is success, with the cause of the session's
// latest call: call these right after the call whose code they check.
void need(const Session& session, int32_t code, Stage stage);
void need_span(const Session& session, int32_t code, Stage stage, uint32_t address, uint32_t length);
// The same for a code whose cause was kept while other calls were made.
void need(int32_t code, Stage stage, const std::string& cause);

// The run's body, with the failures of its steps as the Result's.
Result run_guarded(Session& session, const std::function<void(Result& result)>& body);

// The port open while it lives.
class OpenPort {
public:
    explicit OpenPort(Session& session);
    ~OpenPort();
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;

private:
    Session& session_;
};

// Card power on and the card type selected; power off at the end, which
// also ends a verified code session.
class PoweredCard {
public:
    PoweredCard(Session& session, const CardType& type);
    ~PoweredCard();
    PoweredCard(const PoweredCard&) = delete;
    PoweredCard& operator=(const PoweredCard&) = delete;

private:
    Session& session_;
};

// Memory moved in steps, with progress after each and a stop between them.
// read_memory_into leaves data holding the bytes read so far when a piece fails.
void read_memory_into(Session& session, Result& result, const CardType& type, uint32_t address, uint32_t length,
                      Bytes& data, Stage stage = Stage::read);
Bytes read_memory(Session& session, Result& result, const CardType& type, uint32_t address, uint32_t length,
                  Stage stage = Stage::read);
void write_memory(Session& session, Result& result, const CardType& type, const Span& span);
// A span written and, with verify, read back and compared.
void write_span(Session& session, Result& result, const Request& request, const Span& span);

// The security memory: the error counter, then the code bytes.
Bytes read_security_memory(Session& session);
// Where the card keeps a counter: the attempts left, read before anything
// is presented (the Result's attempts_before and attempts_left); a blocked
// card, or one attempt left without request.last_attempt, fails the step.
void guard_attempts(const Request& request, Result& result, int attempts);
// Presents the code, guarded as above; a refusal reads the counter again
// for the attempts left.
void present_code(Session& session, Result& result, const Request& request, const std::string& code);
// The attempts the card has left now in a session of its own, or -1 when
// it would not say; a reader that does not answer fails the stage.
int attempts_now(Session& session, const CardType& type, Stage stage);

}  // namespace tavrix::cli

#endif
