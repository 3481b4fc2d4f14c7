#include "control_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace soak {

namespace {
constexpr int ANSWER_DEADLINE_MS = 5000;
}

PtyControl::~PtyControl() {
    if (fd_ >= 0) ::close(fd_);
}

bool PtyControl::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) return false;
    termios settings;
    if (tcgetattr(fd_, &settings) != 0) return false;
    cfmakeraw(&settings);
    return tcsetattr(fd_, TCSANOW, &settings) == 0;
}

bool PtyControl::command(const std::string& line, std::vector<std::string>* lines) {
    const std::string out = line + "\n";
    if (::write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return false;
    const double give_up = now_ms() + ANSWER_DEADLINE_MS;
    for (;;) {
        size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();
            if (answer == "ok") return true;
            if (answer.compare(0, 4, "err ") == 0) {
                std::fprintf(stderr, "control: '%s' -> %s\n", line.c_str(), answer.c_str());
                return false;
            }
            if (lines) lines->push_back(answer);
        }
        const int left = static_cast<int>(give_up - now_ms());
        if (left <= 0) return false;
        pollfd watched = {fd_, POLLIN, 0};
        if (poll(&watched, 1, left) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) pending_.append(chunk, static_cast<size_t>(got));
    }
}

bool SimulatorProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(out[1]);
    std::string seen;
    const double give_up = now_ms() + 10000;
    while (seen.find('\n') == std::string::npos && now_ms() < give_up) {
        pollfd watched = {out[0], POLLIN, 0};
        if (poll(&watched, 1, 100) <= 0) continue;
        char chunk[256];
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        seen.append(chunk, static_cast<size_t>(got));
    }
    output_ = out[0];
    return seen.compare(0, 6, "ready ") == 0;
}

void SimulatorProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 50; ++waited) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(100000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

SimulatorProcess::~SimulatorProcess() {
    stop();
    if (output_ >= 0) ::close(output_);
}

}  // namespace soak
