// Child processes of the e2e tests: started with posix_spawn, always ended
// by their process id, never left behind.
#ifndef TAVRIX_E2E_NATIVE_PROCESSES_H
#define TAVRIX_E2E_NATIVE_PROCESSES_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {

// What a finished program left: its exit status (-1 when it did not exit
// by itself), stdout and stderr.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;          // fed to stdin
    bool stderr_is_tty = false; // stderr on a pseudo-terminal (progress bars)
    int timeout_ms = 60000;     // then the program is killed
};

// The words that start a program: its path, and in a cross build, whose
// tests run under an emulator, the emulator before a program built beside
// them. For a program that another one starts (setpriv, env).
std::vector<std::string> program_command(const std::string& program, const std::vector<std::string>& args = {});

// Runs a program to its end.
Finished run_program(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// A program that runs beside the test: started by the constructor, ended
// (SIGTERM, then SIGKILL after a grace period) by stop() or the destructor.
class Background {
public:
    // stdout comes through a pipe for read_line(); stderr goes to err_file.
    Background(const std::string& program, const std::vector<std::string>& args,
               const std::string& err_file);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of stdout, without its line break; empty on time-out or
    // end of output.
    std::string read_line(int timeout_ms);
    // Ends the program; its exit status (-1 when it had to be killed).
    int stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// A reader simulator (program: tavrix-sim) started with these arguments,
// returned once it has printed its "ready" line; throws, naming err_file,
// when it exits or stays silent instead. The ready line goes to ready when
// given.
std::unique_ptr<Background> start_simulator(const std::string& program, const std::vector<std::string>& args,
                                            const std::string& err_file, int timeout_ms = 10000,
                                            std::string* ready = nullptr);

}  // namespace e2e

#endif
