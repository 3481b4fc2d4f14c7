// tavrix-sim --send CONTROL LINE: one command to a running simulator's
// control channel, its answer printed, no terminal program needed.
#ifndef TAVRIX_SIM_SEND_CONTROL_H
#define TAVRIX_SIM_SEND_CONTROL_H

#include <ostream>
#include <string>

namespace tavrix::sim {

// How long --send waits to connect, and then for the whole answer.
constexpr int SEND_WAIT_MS = 5000;

// Exit statuses of --send.
constexpr int SEND_OK = 0;         // the answer ended in "ok"
constexpr int SEND_REFUSED = 1;    // it ended in "err ..."
constexpr int SEND_NO_ANSWER = 2;  // no channel, or no whole answer in time

// Collects an answer's lines as they come, up to its closing line.
class AnswerCollector {
public:
    // Bytes as they came; true once the closing line is in.
    bool feed(const char* bytes, size_t count);
    bool complete() const { return complete_; }
    bool ok() const { return ok_; }
    // The answer so far, every whole line with its "\n".
    const std::string& text() const { return text_; }

private:
    std::string partial_, text_;
    bool complete_ = false, ok_ = false;
};

// Sends line to the channel named by control (a path of its pty, or
// HOST:PORT) and prints the answer to out; the one-line reason of a
// failure goes to err. One of the SEND_ statuses.
int send_control(const std::string& control, const std::string& line, std::ostream& out, std::ostream& err);

// Over the channel's pseudo-terminal (Linux; elsewhere it fails): false
// with error when the path does not open or no whole answer came in time.
bool send_over_device(const std::string& path, const std::string& line, AnswerCollector& answer,
                      std::string& error);

}  // namespace tavrix::sim

#endif
