#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef TAVRIX_TEST_EMULATOR
// The ELF machine of a program file; 0 when it is no ELF file.
uint16_t elf_machine(const std::string& path) {
    unsigned char header[20] = {};
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
    if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
    return static_cast<uint16_t>(header[18] | header[19] << 8);  // little-endian: every arch built here
}
#endif

std::vector<char*> argv_of(std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

void make_pipe(int fds[2]) {
    // Close-on-exec keeps these ends out of spawned programs; the dup2 actions make copies on 0 to
    // 2 without that flag. A stray inherited write end would hold back the end of output.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Waits for the child; kills it once the deadline has passed.
int reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        // The child is asked before the clock, so one that has already ended still yields its real
        // status after the deadline. Death by a signal counts as -1.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL alone leaves a zombie; this blocking wait collects it.
            waitpid(pid, &status, 0);
            return -1;
        }
        const timespec pause = {0, 5 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

// A program is built beside the test when its ELF machine is the test's
// own; the simulator, built for this machine, starts as it is.
// TAVRIX_TEST_EMULATOR: the emulator's words, split at blanks.
std::vector<std::string> program_command(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command;
#ifdef TAVRIX_TEST_EMULATOR
    // /proc/self/exe is the test program itself, also under qemu-user.
    if (elf_machine(program) != 0 && elf_machine(program) == elf_machine("/proc/self/exe")) {
        std::istringstream words(TAVRIX_TEST_EMULATOR);
        for (std::string word; words >> word;) command.push_back(word);
    }
#endif
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

Finished run_program(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    int err_master = -1, err_slave = -1;
    if (options.stderr_is_tty) {
        if (openpty(&err_master, &err_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        fcntl(err_master, F_SETFD, FD_CLOEXEC);
        fcntl(err_slave, F_SETFD, FD_CLOEXEC);
        err[0] = err_master;
        err[1] = err_slave;
    } else {
        make_pipe(err);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    std::vector<std::string> command = program_command(program, args);
    std::vector<char*> argv = argv_of(command);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " + program);
    }
    if (!options.input.empty()) {
        ssize_t ignored = write(in[1], options.input.data(), options.input.size());
        (void)ignored;
    }
    close(in[1]);

    Finished finished;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&finished.out, &finished.err};
    int open_streams = 2;
    while (open_streams > 0 && Clock::now() < deadline) {
        if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else {
                // End of output (a pty master reports EIO once the child is gone).
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    finished.status = reap(pid, deadline);
    return finished;
}

Background::Background(const std::string& program, const std::vector<std::string>& args,
                       const std::string& err_file) {
    int out[2];
    make_pipe(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> command = program_command(program, args);
    std::vector<char*> argv = argv_of(command);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
    out_ = out[0];
}

Background::~Background() { stop(); }

// Bytes after the line break stay in buffered_ for the next call: "a\nb" returns "a" and keeps
// "b". A line already buffered is returned even with a time-out of zero.
std::string Background::read_line(int timeout_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        // Recomputed on each pass, so output arriving in pieces cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (out_ < 0 || left.count() <= 0) return "";
        pollfd watched{out_, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

// Can be called again: the second call finds both members at -1 and returns -1. Clearing pid_
// after reaping also keeps a later call from signalling a reused process id.
int Background::stop() {
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    const int status = reap(pid_, Clock::now() + std::chrono::seconds(5));
    pid_ = -1;
    return status;
}

std::unique_ptr<Background> start_simulator(const std::string& program, const std::vector<std::string>& args,
                                            const std::string& err_file, int timeout_ms, std::string* ready_line) {
    auto process = std::make_unique<Background>(program, args, err_file);
    const std::string ready = process->read_line(timeout_ms);
    if (ready.rfind("ready ", 0) != 0)
        throw std::runtime_error("the simulator did not start (see " + err_file + "): " + ready);
    if (ready_line != nullptr) *ready_line = ready;
    return process;
}

}  // namespace e2e
