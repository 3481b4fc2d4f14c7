// The tavrix-sim program on real pseudo-terminals: start-up line, symlinks,
// a reply on the line, the control channel, exclusive ports, clean stop.
// Waits are bounded but no test asserts how long anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "guest_card_maker.h"
#include "image.h"

namespace {

// The tests run the built simulator as a child process, wait for its ready line or its exit, and
// talk to it by opening the symlinks it made in a temporary directory. SimProcess owns the child
// and the read end of its output pipe. The ready line has to be read before a link is opened, as
// the link need not exist earlier. Files are compared with cards that the test builds through the
// same guest card maker. The limit below holds for each single poll and for the whole wait for an
// exit.
constexpr int WAIT_MS = 5000;

// Reads from fd until the text ends with terminator or the wait runs out.
std::string read_until(int fd, const std::string& terminator) {
    std::string text;
    while (text.size() < terminator.size() ||
           text.compare(text.size() - terminator.size(), terminator.size(), terminator) != 0) {
        // The limit applies to each byte, not to the whole text. After a time-out or a closed end
        // the caller gets what came so far, and its comparison then shows the partial text.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, WAIT_MS) <= 0) break;
        char c;
        // One byte at a time, so that nothing after the terminator is taken: the next call on the
        // same descriptor goes on exactly there.
        if (read(fd, &c, 1) != 1) break;
        text += c;
    }
    return text;
}

// For binary replies, which have no terminator. A text shorter than count means a time-out, a
// closed end or a read error.
std::string read_count(int fd, size_t count) {
    std::string text;
    while (text.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, WAIT_MS) <= 0) break;
        char buffer[256];
        // Never asks for more than is still missing, so later bytes stay in the port for the next
        // read.
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - text.size()));
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Looks at the link itself with lstat and not at its target. A link left behind by a stopped
// simulator points to a terminal that is gone, and stat would report it as missing.
bool exists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// One simulator process, stopped by its process id at the end of the test.
class SimProcess {
public:
    // Starts the program with its standard output on a pipe. args is taken by value because the
    // argument vector points into its strings, which must live until execv.
    explicit SimProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(TAVRIX_SIM_PROGRAM)};
            for (std::string& a : args) argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(TAVRIX_SIM_PROGRAM, argv.data());
            // Reached only if execv failed. _exit leaves without running the exit handlers and
            // flushing the output buffers that the child copied from the test program.
            _exit(127);
        }
        // The parent must give up its write end, or the pipe would stay open after the child's
        // exit and a read would end only by time-out.
        close(out[1]);
        stdout_ = out[0];
    }
    // Kills and collects a child that is still running, also when a failed ASSERT left the test
    // early. A child already collected is left alone, because its process id may belong to another
    // process by then.
    ~SimProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }
    std::string ready_line() { return read_until(stdout_, "\n"); }
    std::string output_line() { return read_until(stdout_, "\n"); }
    // Sends SIGTERM and returns the exit status, or -1.
    int stop() {
        // SIGTERM can be handled, so the program gets to remove its links and save its image; the
        // tests look at both afterwards.
        kill(pid_, SIGTERM);
        return wait_exit();
    }
    // Asks every 10 ms, up to 500 times, and never blocks for good. The result is -1 both for a
    // time-out and for death by a signal, so a check for a status above 0 accepts only a regular
    // exit with an error.
    int wait_exit() {
        int status = 0;
        for (int i = 0; i < WAIT_MS / 10; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    bool reaped_ = false;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp puts the chosen name in place of the six X characters.
        char dir_template[] = "/tmp/sim_program_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        link = dir + "/reader";
        control = dir + "/control";
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so any new file name used by a test has to be
        // added to this list. Names that were not created simply fail to unlink.
        for (const std::string& f : {link, control, dir + "/card.img", dir + "/plain", dir + "/guest.img",
                                     dir + "/host", dir + "/relay.trace"})
            ::unlink(f.c_str());
        rmdir(dir.c_str());
    }
    // Opens a port like a host: raw, non-blocking reads driven by poll.
    int open_port(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY); }

    std::string dir, link, control;
};

TEST_F(ProgramTest, ServesTheLineAndTheControlChannelAndStopsCleanly) {
    SimProcess sim({"--link", link, "--control", control, "--card", "4442", "--image",
                    dir + "/card.img"});
    const std::string ready = sim.ready_line();
    ASSERT_EQ(ready.rfind("ready /dev/pts/", 0), 0u) << ready;
    char target[128] = {};
    // readlink writes no terminating zero; the zeroed buffer and the size less one supply it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(ready, "ready " + std::string(target) + "\n");

    const int port = open_port(link);
    ASSERT_GE(port, 0);
    // An echo request for 1E. The last byte fills the sum up to FF: 80 + 01 + 1E = 9F, and 60 is
    // left; in the reply 80 + 00 + 1E = 9E leaves 61.
    const unsigned char echo[] = {0x80, 0x01, 0x1E, 0x60};
    ASSERT_EQ(write(port, echo, sizeof echo), 4);
    // The length is given because the reply holds a zero byte, which would end a plain string
    // literal.
    EXPECT_EQ(read_count(port, 4), std::string("\x80\x00\x1E\x61", 4));
    close(port);  // the simulator keeps its own slave open: no hang-up

    const int ctl = open_port(control);
    ASSERT_GE(ctl, 0);
    // Three commands in one write: the channel has to split them at the line ends and answer in
    // order. The frames command lists what passed on the reader's line, H from the host and R for
    // the reply.
    const std::string commands = "ping\nsetmem 0x40 AB\nframes\n";
    ASSERT_EQ(write(ctl, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    EXPECT_EQ(read_until(ctl, "ok\nok\n"), "ok\nok\n");
    EXPECT_EQ(read_until(ctl, "ok\n"), "H 80 01 1E 60\nR 80 00 1E 61\nok\n");
    close(ctl);

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(exists(link));
    EXPECT_FALSE(exists(control));
    // Read after the stop, when the image must hold the byte set over the control channel; the FF
    // after it is the erased neighbour.
    std::ifstream image(dir + "/card.img");
    std::string all((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("mem 0040 ABFF"), std::string::npos);
}

TEST_F(ProgramTest, ReplacesAStaleSymlinkButNoOtherFile) {
    // The link points nowhere, as one left by an earlier run would.
    ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0);
    {
        SimProcess sim({"--link", link});
        EXPECT_EQ(sim.ready_line().rfind("ready ", 0), 0u);
        EXPECT_EQ(sim.stop(), 0);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(dir + "/plain") << "keep me";
    SimProcess refused({"--link", dir + "/plain"});
    EXPECT_EQ(refused.wait_exit(), 1);
    std::ifstream kept(dir + "/plain");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(ProgramTest, BadCommandLineIsRefused) {
    SimProcess sim({"--link", link, "--card", "9999"});
    EXPECT_NE(sim.wait_exit(), 0);
    EXPECT_FALSE(exists(link));
}

// Root passes TIOCEXCL; setpriv takes that power away from the opener.
TEST_F(ProgramTest, ExclusivePortRefusesFurtherOpens) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv not installed";
    SimProcess sim({"--link", link, "--exclusive"});
    ASSERT_EQ(sim.ready_line().rfind("ready ", 0), 0u);
    // The shell command only opens the port for reading and writing and does nothing with it, so
    // its exit status tells whether the open worked.
    const std::string open_it = "/usr/bin/setpriv --bounding-set -sys_admin /bin/sh -c ': <> " + link + "' 2>/dev/null";
    EXPECT_NE(std::system(open_it.c_str()), 0);
    EXPECT_EQ(sim.stop(), 0);

    // The counter-check: the same command succeeds on a port that is not exclusive, so the refusal
    // above came from the option and not from setpriv or the shell.
    SimProcess shared({"--link", link});
    ASSERT_EQ(shared.ready_line().rfind("ready ", 0), 0u);
    EXPECT_EQ(std::system(open_it.c_str()), 0);
    EXPECT_EQ(shared.stop(), 0);
}

// A file that does not exist gives an empty string, so the relay test can call this while it waits
// for the trace to fill.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds in the test process the card that the program should make from the same code, entry and
// seed.
tavrix::sim::GuestCard expected_guest(unsigned entry, uint32_t seed) {
    tavrix::sim::GuestCardPlan plan;
    plan.code = {0x5B, 0x16, 0xC2};
    plan.entry = entry;
    plan.seed = seed;
    return tavrix::sim::make_guest_card(plan);
}

// With this option the program needs no link: it prints one line and ends by itself, so the test
// waits for the exit and sends no signal.
TEST_F(ProgramTest, MakeGuestImageWritesTheCardAndExits) {
    const std::string image = dir + "/guest.img";
    SimProcess sim({"--make-guest-image", image, "--guest-card", "5B16C2", "--guest-entry", "3",
                    "--guest-seed", "4"});
    const tavrix::sim::GuestCard expected = expected_guest(3, 4);
    EXPECT_EQ(sim.output_line(),
              "guest card image " + image + ": " + tavrix::sim::describe_guest_card(expected) + "\n");
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_EQ(file_text(image), tavrix::sim::format_image(*expected.card));
}

TEST_F(ProgramTest, GuestCardReplacesTheImageAtStart) {
    const std::string image = dir + "/card.img";
    std::ofstream(image) << "tavrix-sim image 1\ntype 24c02\n";
    SimProcess sim({"--link", link, "--image", image, "--guest-card", "5B16C2"});
    ASSERT_EQ(sim.ready_line().rfind("ready ", 0), 0u);
    // Compared before the stop, which shows that the image is written at the start and not only on
    // the way out. Entry 1 and seed 1 are what the program uses when neither is given.
    EXPECT_EQ(file_text(image), tavrix::sim::format_image(*expected_guest(1, 1).card));
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(ProgramTest, BadGuestOptionsAreRefused) {
    const std::string image = dir + "/guest.img";
    // Some of these are wrong only in combination: second entry 1 equals the default first entry,
    // and a 24c02 cannot be the guest card. The record of two bytes falls short of the thirty it
    // needs.
    const std::vector<std::vector<std::string>> cases = {
        {"--make-guest-image", image},                                 // no card code
        {"--make-guest-image", image, "--guest-card", "5B16"},         // code too short
        {"--make-guest-image", image, "--guest-card", "5B16C2", "--guest-entry", "7"},
        {"--make-guest-image", image, "--guest-card", "5B16C2", "--guest-second-entry", "1"},
        {"--make-guest-image", image, "--guest-card", "5B16C2", "--guest-record", "0102"},
        {"--make-guest-image", image, "--guest-card", "5B16C2", "--link", link},
        {"--guest-entry", "2", "--link", link},                        // entry without a card
        {"--link", link, "--guest-card", "5B16C2", "--card", "24c02"},
        {"--card", "4442"},                                            // neither link nor image
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        SimProcess sim(args);
        EXPECT_GT(sim.wait_exit(), 0);  // an exit status, not a time-out
        EXPECT_FALSE(exists(image));
        EXPECT_FALSE(exists(link));
    }
}

// The relay between a host on its own pty and a second simulator: bytes
// both ways, a trace of both, and its end when the reader's device goes.
TEST_F(ProgramTest, RelayPassesEveryByteAndEndsWithItsReader) {
    auto reader = std::make_unique<SimProcess>(std::vector<std::string>{"--link", link, "--control", control});
    ASSERT_EQ(reader->ready_line().rfind("ready ", 0), 0u);
    const std::string host_link = dir + "/host", trace = dir + "/relay.trace";
    // The relay opens the first simulator's link as its device, so that simulator must have
    // reported ready before. Its own link is the one the host opens.
    SimProcess relay({"--relay", link, "--link", host_link, "--trace-file", trace});
    ASSERT_EQ(relay.ready_line().rfind("ready /dev/pts/", 0), 0u);

    const int port = open_port(host_link);
    ASSERT_GE(port, 0);
    const unsigned char echo[] = {0x80, 0x01, 0x1E, 0x60};
    ASSERT_EQ(write(port, echo, sizeof echo), 4);
    EXPECT_EQ(read_count(port, 4), std::string("\x80\x00\x1E\x61", 4));
    // Not a frame: passed on all the same.
    ASSERT_EQ(write(port, "\x01\x02", 2), 2);
    const int ctl = open_port(control);
    ASSERT_GE(ctl, 0);
    // Waits up to a second until the relay has written the two stray bytes to its trace. Asking
    // for the frames earlier could miss them, as they complete no frame and are discarded only
    // after a while.
    for (int i = 0; i < 100 && file_text(trace).find("junk") == std::string::npos; ++i) usleep(10000);
    ASSERT_EQ(write(ctl, "frames\n", 7), 7);
    EXPECT_EQ(read_until(ctl, "ok\n"), "H 80 01 1E 60\nR 80 00 1E 61\nJ 01 02\nok\n");
    close(ctl);
    close(port);

    // The reader goes first and takes its terminal with it; the relay must notice that without a
    // signal, end with status 1 and remove its own link.
    EXPECT_EQ(reader->stop(), 0);
    EXPECT_EQ(relay.wait_exit(), 1);
    EXPECT_FALSE(exists(host_link));
    const std::string text = file_text(trace);
    EXPECT_NE(text.find("#1      host->reader ECHO"), std::string::npos) << text;
    EXPECT_NE(text.find("#1      reader->host data reply       check ok   1 bytes | 80 00 1E 61"), std::string::npos)
        << text;
    EXPECT_NE(text.find("host->reader junk                        2 bytes discarded | 01 02"), std::string::npos)
        << text;
    EXPECT_NE(text.find("-- the reader's device is gone"), std::string::npos) << text;
}

// Nothing of the simulated reader goes with --relay, and a device that does
// not open, or is no serial device, stops the relay before its link exists.
TEST_F(ProgramTest, RelayRefusesReaderOptionsAndDevicesThatDoNotOpen) {
    std::ofstream(dir + "/plain") << "not a tty";
    const std::vector<std::vector<std::string>> cases = {
        {"--card", "4442"}, {"--image", dir + "/card.img"}, {"--fault", "silent"}, {"--fault-rate", "5"},
        {"--pace"}, {"--reader-delay", "5"}, {"--control", control}, {"--guest-card", "5B16C2"},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra[0]);
        std::vector<std::string> args = {"--relay", "/dev/null", "--link", link};
        args.insert(args.end(), extra.begin(), extra.end());
        SimProcess relay(args);
        EXPECT_GT(relay.wait_exit(), 0);
        EXPECT_FALSE(exists(link));
        EXPECT_FALSE(exists(control));
    }
    // One device that is not there and one that opens but is a regular file, so both ways of
    // failing are covered.
    for (const std::string& device : {dir + "/missing", dir + "/plain"}) {
        SCOPED_TRACE(device);
        SimProcess relay({"--relay", device, "--link", link});
        EXPECT_EQ(relay.wait_exit(), 1);
        EXPECT_FALSE(exists(link));
    }
}

}  // namespace
