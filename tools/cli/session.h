// The reader as the commands use it: an open port, a powered card of a
// chosen type, and a trace of every library call.
#ifndef TAVRIX_CLI_SESSION_H
#define TAVRIX_CLI_SESSION_H

#include <stdint.h>

#include <string>

#include "card_types.h"

namespace tavrix::cli {

struct GlobalOptions {
    int port = 1;  // COM1 to COM8
    std::string card = "4442";
    bool trace = false;
    bool show_secrets = false;
};

// Writes "trace: <call> = <result>" to stderr when tracing is on. Secrets
// go through secret(), which masks them unless they were asked for.
class Tracer {
public:
    Tracer(bool enabled, bool show_secrets) : enabled_(enabled), show_secrets_(show_secrets) {}
    int32_t record(const std::string& call, int32_t result) const;
    std::string secret(const std::string& text) const;
    bool show_secrets() const { return show_secrets_; }

private:
    bool enabled_;
    bool show_secrets_;
};

// A security code for this card type as upper-case hex text of its code
// length; bad input otherwise ("what" names it in the message).
std::string card_code_text(const CardType& type, const std::string& text, const std::string& what);

// "COM1 (/dev/ttyS0)" where the system names ports otherwise, else "COM1".
std::string port_label(int number);

// The open port; closed again when the command ends.
class PortSession {
public:
    PortSession(int number, const Tracer& tracer);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    const Tracer& tracer() const { return tracer_; }

private:
    const Tracer& tracer_;
};

// Card power on and the card type selected; power off at the end, which
// also ends a verified code session.
class CardSession {
public:
    CardSession(const PortSession& port, const CardType& type);
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    const CardType& type() const { return type_; }
    const Tracer& tracer() const { return port_.tracer(); }
    // Presents the security code (hex text, code_length bytes).
    void present_code(const std::string& code_text);

private:
    const PortSession& port_;
    const CardType& type_;
};

}  // namespace tavrix::cli

#endif
