#include "send_control.h"

#include "line_io.h"
#include "net.h"

namespace tavrix::sim {

bool AnswerCollector::feed(const char* bytes, size_t count) {
    partial_.append(bytes, count);
    size_t end;
    while (!complete_ && (end = partial_.find('\n')) != std::string::npos) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text_ += line + "\n";
        ok_ = line == "ok";
        complete_ = ok_ || line.rfind("err", 0) == 0;
    }
    return complete_;
}

namespace {

bool send_over_tcp(const Endpoint& where, const std::string& line, AnswerCollector& answer, std::string& error) {
    if (!net_start(error)) return false;
    const Handle connection = net_connect(where, SEND_WAIT_MS, error);
    if (connection == NO_HANDLE) return false;
    const std::string bytes = line + "\n";
    bool sent = net_send(connection, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    const Micros give_up = now_us() + SEND_WAIT_MS * MICROS_PER_MS;
    while (sent && !answer.complete()) {
        const Micros now = now_us();
        if (now >= give_up) break;
        std::vector<Watch> watches{{connection}};
        if (!wait_ready(watches, give_up - now) || g_stop) break;
        char buffer[4096];
        const long n = net_receive(connection, buffer, sizeof buffer);
        if (n == NET_NOTHING_YET) continue;
        if (n <= 0) {
            // The channel serves one client at a time and closes on others.
            error = "the control channel at " + where.host + ":" + where.port +
                    " closed the connection (is another client connected?)";
            net_close(connection);
            return false;
        }
        answer.feed(buffer, static_cast<size_t>(n));
    }
    net_close(connection);
    if (!sent) error = "cannot send to " + where.host + ":" + where.port;
    else if (!answer.complete()) error = "no whole answer within " + std::to_string(SEND_WAIT_MS) + " ms";
    return answer.complete();
}

}  // namespace

int send_control(const std::string& control, const std::string& line, std::ostream& out, std::ostream& err) {
    AnswerCollector answer;
    std::string error;
    bool answered;
    if (looks_like_endpoint(control)) {
        answered = send_over_tcp(*parse_endpoint(control, error), line, answer, error);
    } else {
        answered = send_over_device(control, line, answer, error);
    }
    out << answer.text() << std::flush;
    if (!answered) {
        err << "tavrix-sim: --send " << control << ": " << error << '\n';
        return SEND_NO_ANSWER;
    }
    return answer.ok() ? SEND_OK : SEND_REFUSED;
}

}  // namespace tavrix::sim
