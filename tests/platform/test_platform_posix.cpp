// The POSIX serial port backend on pseudo-terminal pairs: this process holds
// the master side as the reader would, the backend opens the slave side as
// its serial port.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        slave_path_ = ptsname(master_);
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }
    void close_master() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    // What the serial side sees: the pair shares one set of line settings.
    termios settings() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }
    void send(const Bytes& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Up to count bytes the backend wrote; gives up after a generous guard so
    // that a broken backend fails the test instead of hanging it.
    Bytes receive(size_t count) const {
        Bytes got;
        while (got.size() < count) {
            pollfd watched{master_, POLLIN, 0};
            if (poll(&watched, 1, 5000) <= 0) break;
            uint8_t chunk[256];
            const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slave_path_;
};

int fd_of(port_handle port) { return static_cast<int>(reinterpret_cast<intptr_t>(port)) - 1; }

bool usable(port_handle port) { return port != nullptr && port != PORT_INVALID_HANDLE; }

port_handle open_configured(const PtyPair& pty) {
    port_handle port = platform_open(pty.slave_path().c_str());
    if (!usable(port)) return port;
    EXPECT_TRUE(platform_configure_line(port));
    platform_set_immediate_reads(port);
    return port;
}

// Runs body in a child process and returns its exit status (or -1 when it
// did not exit normally).
template <typename Body>
int in_child(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int unprivileged_open_error(const std::string& path);

// The exclusive flag belongs to the slave side; fd is a descriptor of it.
// Where the flag cannot be read back (qemu-user passes TIOCEXCL on but
// knows no TIOCGEXCL), its effect is asked for instead: an unprivileged
// open of the terminal is refused as busy.
bool terminal_is_exclusive(int fd) {
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0) return exclusive != 0;
    const char* path = errno == ENOSYS ? ttyname(fd) : nullptr;
    return path != nullptr && unprivileged_open_error(path) == EBUSY;
}

// A descriptor of the slave side that takes no lock, as a program that only
// watches the line would hold; it keeps the terminal alive across the
// backend's close.
class Bystander {
public:
    explicit Bystander(const PtyPair& pty)
        : fd_(open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Bystander() {
        if (fd_ >= 0) close(fd_);
    }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A plain open as an unprivileged user, who is subject to TIOCEXCL. Returns
// the errno of the open, or 0 when it succeeded.
int unprivileged_open_error(const std::string& path) {
    if (geteuid() == 0) chmod(path.c_str(), 0666);
    return in_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 100;
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
            return 0;
        }
        return errno;
    });
}

std::string port_folder() { return std::string(TAVRIX_PORT_STEM).substr(0, std::string(TAVRIX_PORT_STEM).rfind('/')); }

// Points the library's port of this index at the pty's slave.
void link_port(int index, const PtyPair& pty) {
    mkdir(port_folder().c_str(), 0755);
    const std::string name = platform_port_name(index);
    unlink(name.c_str());
    ASSERT_EQ(symlink(pty.slave_path().c_str(), name.c_str()), 0) << name;
}

// Waits (with a guard) until bytes the master sent are readable: the pty
// hands them to the serial side asynchronously.
void await_input(port_handle port) {
    pollfd watched{fd_of(port), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 5000), 1);
}

// This process's descriptors open on the file.
int descriptors_on(const std::string& path) {
    char wanted[PATH_MAX];
    if (realpath(path.c_str(), wanted) == nullptr) return 0;
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (const dirent* entry = readdir(folder)) {
        char target[PATH_MAX];
        const ssize_t length =
            readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        if (std::string(target) == wanted) ++count;
    }
    closedir(folder);
    return count;
}

uint32_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000u);
}

}  // namespace

TEST(PosixPortNames, AreTheBuildStemFollowedByTheIndex) {
    for (int index = 0; index < 8; ++index) {
        EXPECT_EQ(std::string(platform_port_name(index)),
                  std::string(TAVRIX_PORT_STEM) + static_cast<char>('0' + index));
    }
}

TEST(PosixOpen, FailsForWhatIsNoSerialPort) {
    for (const char* name : {"/nonexistent/ttyS0", "/dev/null", "/"}) {
        EXPECT_EQ(platform_open(name), PORT_INVALID_HANDLE) << name;
    }
}

TEST(PosixOpen, SetsARawLineAt9600BaudEightNoneOne) {
    PtyPair pty;
    termios before = pty.settings();
    // Start from a cooked line at another speed and format.
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= ICRNL;
    before.c_oflag |= OPOST;
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    cfsetispeed(&before, B38400);
    cfsetospeed(&before, B38400);
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &before), 0);

    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    const termios after = pty.settings();
    EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 0);
    EXPECT_NE(fcntl(fd_of(port), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(platform_close(port));
}

TEST(PosixOpen, KeepsHardwareFlowControlAndDropsXonXoffFromTheInput) {
    const struct {
        tcflag_t input;
        tcflag_t control;
    } cases[] = {
        {0, 0},
        {IXON | IXOFF, 0},
        {0, CRTSCTS},
        {IXON | IXOFF, CRTSCTS},
    };
    for (const auto& c : cases) {
        PtyPair pty;
        termios before = pty.settings();
        before.c_iflag = (before.c_iflag & ~(IXON | IXOFF)) | c.input;
        before.c_cflag = (before.c_cflag & ~CRTSCTS) | c.control;
        ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &before), 0);

        port_handle port = open_configured(pty);
        ASSERT_TRUE(usable(port));
        const termios after = pty.settings();
        EXPECT_EQ(after.c_iflag & IXON, 0u) << c.input;
        EXPECT_EQ(after.c_iflag & IXOFF, c.input & IXOFF);
        EXPECT_EQ(after.c_cflag & CRTSCTS, c.control);
        platform_close(port);
    }
}

TEST(PosixOpen, ConfigureFailsOnAHandleThatIsNoLongerOpen) {
    PtyPair pty;
    port_handle port = platform_open(pty.slave_path().c_str());
    ASSERT_TRUE(usable(port));
    ASSERT_TRUE(platform_close(port));
    EXPECT_FALSE(platform_configure_line(port));
    EXPECT_FALSE(platform_configure_line(nullptr));
    EXPECT_FALSE(platform_configure_line(PORT_INVALID_HANDLE));
}

TEST(PosixExclusive, ASecondOpenFailsUntilTheFirstCloses) {
    PtyPair pty;
    port_handle first = platform_open(pty.slave_path().c_str());
    ASSERT_TRUE(usable(first));
    EXPECT_EQ(platform_open(pty.slave_path().c_str()), PORT_INVALID_HANDLE);
    ASSERT_TRUE(platform_close(first));
    port_handle again = platform_open(pty.slave_path().c_str());
    EXPECT_TRUE(usable(again));
    platform_close(again);
}

TEST(PosixExclusive, AnotherProcessCannotTakeThePort) {
    PtyPair pty;
    Bystander bystander(pty);
    ASSERT_GE(bystander.fd(), 0);
    port_handle port = platform_open(pty.slave_path().c_str());
    ASSERT_TRUE(usable(port));
    // The library itself, in another process.
    EXPECT_EQ(in_child([&] { return platform_open(pty.slave_path().c_str()) == PORT_INVALID_HANDLE ? 0 : 1; }),
              0);
    // A well-behaved program that takes the advisory lock, even as root.
    EXPECT_EQ(in_child([&] {
                  const int fd = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                  if (fd < 0) return 0;  // kept out already at the open
                  return flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1;
              }),
              0);
    // Any unprivileged program, lock or not.
    EXPECT_TRUE(terminal_is_exclusive(bystander.fd()));
    EXPECT_EQ(unprivileged_open_error(pty.slave_path()), EBUSY);
    platform_close(port);
}

TEST(PosixExclusive, CloseGivesThePortBackToEveryone) {
    PtyPair pty;
    Bystander bystander(pty);
    ASSERT_GE(bystander.fd(), 0);
    port_handle port = platform_open(pty.slave_path().c_str());
    ASSERT_TRUE(usable(port));
    ASSERT_TRUE(terminal_is_exclusive(bystander.fd()));
    ASSERT_TRUE(platform_close(port));
    // The bystander keeps the terminal open, so its exclusive flag would
    // outlive the close if the backend did not clear it.
    EXPECT_FALSE(terminal_is_exclusive(bystander.fd()));
    EXPECT_EQ(unprivileged_open_error(pty.slave_path()), 0);
}

TEST(PosixExclusive, ALosingOpenLeavesTheHoldersFlagAlone) {
    PtyPair pty;
    // Another program holds the lock but never set the exclusive flag.
    const int holder = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(platform_open(pty.slave_path().c_str()), PORT_INVALID_HANDLE);
    EXPECT_FALSE(terminal_is_exclusive(holder));
    close(holder);
}

TEST(PosixRead, ReturnsAtOnceWithWhatIsBuffered) {
    PtyPair pty;
    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    uint8_t byte = 0x55;
    EXPECT_EQ(platform_read_byte(port, &byte, true), PORT_READ_NOTHING);
    EXPECT_EQ(byte, 0x55);

    // Bytes that a cooked line would translate or swallow pass unchanged.
    const Bytes sent = {0x80, 0x00, '\r', '\n', 0x03, 0x11, 0x13, 0x7F, 0xFF};
    pty.send(sent);
    await_input(port);
    Bytes got;
    for (size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(platform_read_byte(port, &byte, true), PORT_READ_BYTE) << i;
        got.push_back(byte);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(platform_read_byte(port, &byte, true), PORT_READ_NOTHING);
    platform_close(port);
}

TEST(PosixRead, FailsWhenTheLineHangsUp) {
    PtyPair pty;
    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    pty.close_master();
    uint8_t byte = 0;
    EXPECT_EQ(platform_read_byte(port, &byte, true), PORT_READ_FAILED);
    EXPECT_EQ(platform_read_byte(nullptr, &byte, true), PORT_READ_FAILED);
    platform_close(port);
}

TEST(PosixWrite, SendsTheWholeFrameUnchanged) {
    PtyPair pty;
    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    Bytes frame(tavrix::FRAME_BUFFER_SIZE);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
    frame[1] = '\n';  // no newline translation
    ASSERT_TRUE(platform_write(port, frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_EQ(pty.receive(frame.size()), frame);
    platform_close(port);
}

TEST(PosixWrite, FailsWhenTheLineHangsUpOrTheHandleIsBad) {
    PtyPair pty;
    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    pty.close_master();
    const uint8_t frame[] = {0x80, 0x03, 0x00, 0x7C};
    EXPECT_FALSE(platform_write(port, frame, sizeof frame));
    EXPECT_FALSE(platform_write(PORT_INVALID_HANDLE, frame, sizeof frame));
    platform_close(port);
}

TEST(PosixWrite, GivesUpOnALineThatTakesNothingAndRecovers) {
    PtyPair pty;
    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    // Nobody reads the far end, so the line's buffers fill and then take
    // nothing more: the write that meets that gives up instead of hanging.
    const Bytes frame(tavrix::FRAME_BUFFER_SIZE, 0x5A);
    size_t written = 0;
    while (platform_write(port, frame.data(), static_cast<uint32_t>(frame.size()))) {
        written += frame.size();
        ASSERT_LT(written, size_t{16} << 20) << "the line never filled up";
    }
    EXPECT_GT(written, 0u);
    // Once the far end reads again, frames go through.
    EXPECT_EQ(pty.receive(written), Bytes(written, 0x5A));
    const uint8_t request[] = {0x80, 0x03, 0x00, 0x7C};
    EXPECT_TRUE(platform_write(port, request, sizeof request));
    platform_close(port);
}

// The line's buffers full, and a reader that starts draining the far end
// only after a pause well within the write's stall limit, then a little at a
// time: the write waits for room instead of failing, goes out in parts, and
// arrives whole after what filled the line. (A pty frees room in steps of
// kilobytes, so the write is longer than the line holds: it cannot go out
// in one part.)
TEST(PosixWrite, AWriteThatMeetsAFullLineWaitsForRoomAndArrivesWhole) {
    PtyPair pty;
    port_handle port = open_configured(pty);
    ASSERT_TRUE(usable(port));
    // The pty moves bytes on to the far end's buffer a moment after a write:
    // full is when, after a pause, it still takes nothing.
    const Bytes fill(4096, 0x33);
    size_t filled = 0;
    for (bool took = true; took;) {
        took = false;
        for (ssize_t n; (n = write(fd_of(port), fill.data(), fill.size())) > 0; took = true)
            filled += static_cast<size_t>(n);
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
        struct timespec settle = {0, 20 * 1000000L};
        nanosleep(&settle, nullptr);
    }
    ASSERT_GT(filled, 0u);
    Bytes frame(size_t{2} * filled + tavrix::FRAME_BUFFER_SIZE);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13 + 5 + (i >> 8));  // no period of 256

    Bytes drained;
    std::thread slow_reader([&] {
        struct timespec pause = {0, 300 * 1000000L};
        nanosleep(&pause, nullptr);
        while (drained.size() < filled + frame.size()) {
            pollfd watched{pty.master(), POLLIN, 0};
            if (poll(&watched, 1, 5000) <= 0) break;
            uint8_t chunk[128];
            const ssize_t n = read(pty.master(), chunk, sizeof chunk);
            if (n <= 0) break;
            drained.insert(drained.end(), chunk, chunk + n);
            pause = {0, 1000000L};
            nanosleep(&pause, nullptr);
        }
    });
    EXPECT_TRUE(platform_write(port, frame.data(), static_cast<uint32_t>(frame.size())));
    slow_reader.join();
    ASSERT_EQ(drained.size(), filled + frame.size());
    EXPECT_EQ(Bytes(drained.begin(), drained.begin() + static_cast<std::ptrdiff_t>(filled)), Bytes(filled, 0x33));
    EXPECT_EQ(Bytes(drained.begin() + static_cast<std::ptrdiff_t>(filled), drained.end()), frame);
    platform_close(port);
}

TEST(PosixClose, RefusesWhatIsNotOpen) {
    PtyPair pty;
    port_handle port = platform_open(pty.slave_path().c_str());
    ASSERT_TRUE(usable(port));
    EXPECT_TRUE(platform_close(port));
    EXPECT_FALSE(platform_close(port));
    EXPECT_FALSE(platform_close(nullptr));
    EXPECT_FALSE(platform_close(PORT_INVALID_HANDLE));
}

TEST(PosixHandle, DescriptorZeroIsAUsableHandle) {
    PtyPair pty;
    // With standard input closed the port gets descriptor 0.
    const int status = in_child([&] {
        close(0);
        port_handle port = platform_open(pty.slave_path().c_str());
        if (port == nullptr || port == PORT_INVALID_HANDLE) return 1;
        if (fd_of(port) != 0) return 2;
        if (!platform_configure_line(port)) return 3;
        const uint8_t byte = 0x42;
        if (!platform_write(port, &byte, 1)) return 4;
        return platform_close(port) ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pty.receive(1), Bytes{0x42});
}

TEST(PosixTicks, CountMillisecondsOfTheMonotonicClock) {
    const uint32_t before = monotonic_ms();
    const uint32_t ticks = platform_ticks();
    const uint32_t after = monotonic_ms();
    // Unsigned differences, so a wrap between the readings does no harm.
    EXPECT_LE(static_cast<uint32_t>(ticks - before), static_cast<uint32_t>(after - before));
}

// The library's own port calls and one exchange, on this backend.
class PosixLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_hCom = nullptr;
        forget_port_state();
        forget_line_state();
    }
};

// A host that "reconnects" by opening again: the failed open must not leave
// the first descriptor open and its port locked for good. Each test of the
// library keeps a port index of its own, since ctest runs them side by side.
TEST_F(PosixLibraryTest, CloseAfterAFailedOpenReleasesThePort) {
    PtyPair pty;
    link_port(4, pty);
    ASSERT_EQ(init_com(4), RC_OK);
    const int first = fd_of(g_hCom);
    ASSERT_EQ(init_com(4), RC_LINK);
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(fcntl(first, F_GETFD), -1);  // the descriptor is closed
    EXPECT_EQ(close_com(), RC_LINK);
    ASSERT_EQ(init_com(4), RC_OK);  // and the port opens again
    EXPECT_EQ(close_com(), RC_OK);
}

TEST(PosixLock, ExclusiveUntilItsHolderReleasesIt) {
    platform_lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        platform_lock();
        taken = true;
        platform_unlock();
    });
    // Not a timing assertion: the other thread cannot have the lock yet,
    // however long it has had.
    struct timespec pause = {0, 50 * 1000000L};
    nanosleep(&pause, nullptr);
    EXPECT_FALSE(taken);
    platform_unlock();
    other.join();
    EXPECT_TRUE(taken);
}

// A host thread cancelled while it waits for its turn: the turns go on. In
// a child, so that a lock held up for good ends the child, not the test.
TEST(PosixLock, AThreadCancelledWhileWaitingHoldsNoTurnUp) {
    const int status = in_child([] {
        alarm(10);
        platform_lock();
        std::atomic<bool> waiting{false};
        pthread_t waiter;
        const auto body = [](void* flag) -> void* {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            platform_lock();
            platform_unlock();
            pthread_testcancel();
            return nullptr;
        };
        if (pthread_create(&waiter, nullptr, body, &waiting) != 0) return 1;
        while (!waiting) {
        }
        struct timespec pause = {0, 50 * 1000000L};
        nanosleep(&pause, nullptr);  // not a timing assertion: the waiter waits however long
        pthread_cancel(waiter);
        platform_unlock();
        pthread_join(waiter, nullptr);
        platform_lock();
        platform_unlock();
        return 0;
    });
    EXPECT_EQ(status, 0) << "-1: the child was stopped by its alarm";
}

TEST_F(PosixLibraryTest, OpenHoldsThePortUntilClose) {
    PtyPair pty;
    link_port(5, pty);
    ASSERT_EQ(init_com(5), RC_OK);
    port_handle first = g_hCom;
    EXPECT_TRUE(terminal_is_exclusive(fd_of(first)));
    // The port is held by this library: the open fails and loses the handle.
    EXPECT_EQ(ic_init(5, 0), RC_LINK);
    EXPECT_EQ(g_hCom, PORT_INVALID_HANDLE);
    ASSERT_TRUE(platform_close(first));

    ASSERT_EQ(ic_init(5, 0), RC_DEVICE_OPEN);
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(close_com(), RC_LINK);  // the closed handle is never reused
    EXPECT_EQ(init_com(5), RC_OK);
    EXPECT_EQ(ic_exit(TAVRIX_DEVICE_HANDLE), RC_OK);
}

TEST_F(PosixLibraryTest, AnExchangeCrossesTheLine) {
    PtyPair pty;
    link_port(6, pty);
    ASSERT_EQ(init_com(6), RC_OK);
    // Stale bytes in the input are drained before the request.
    pty.send({0x80, 0x01});
    await_input(g_hCom);
    std::thread reader([&] {
        const Bytes request = pty.receive(7);
        // Answer the handshake with its pattern, framed as a data reply.
        Bytes reply = {tavrix::FRAME_LEAD, tavrix::REPLY_DATA};
        if (request.size() == 7) reply.insert(reply.end(), request.begin() + 2, request.begin() + 6);
        reply.push_back(tavrix::frame_check_byte(reply.data(), reply.size()));
        pty.send(reply);
    });
    EXPECT_EQ(hand_shake(), RC_OK);
    reader.join();
    EXPECT_EQ(close_com(), RC_OK);
}

// TAVRIX_COM1 names the device of its own: the built-in name is not looked
// at, and the device is held like any port.
TEST_F(PosixLibraryTest, APortVariableOpensThePathItNames) {
    PtyPair pty;
    unlink(platform_port_name(0));
    ASSERT_EQ(setenv("TAVRIX_COM1", pty.slave_path().c_str(), 1), 0);
    ASSERT_EQ(init_com(0), RC_OK);
    const port_handle held = g_hCom;
    EXPECT_TRUE(terminal_is_exclusive(fd_of(held)));
    EXPECT_EQ(init_com(0), RC_LINK);  // held by this library
    ASSERT_TRUE(platform_close(held));
    // A relative name is refused before any system call: g_hCom stays.
    ASSERT_EQ(setenv("TAVRIX_COM1", "ttyT0", 1), 0);
    EXPECT_EQ(init_com(0), RC_LINK);
    EXPECT_EQ(g_hCom, PORT_INVALID_HANDLE);
    unsetenv("TAVRIX_COM1");
    EXPECT_EQ(close_com(), RC_LINK);
}

// A frame log that takes no byte (a full disk) costs the call nothing: it
// returns as it would without a log. In a child, so that a call held by the
// log ends the child instead of hanging the test.
TEST_F(PosixLibraryTest, ALogThatCannotBeWrittenNeverHoldsACall) {
    PtyPair pty;
    link_port(1, pty);  // a port index no other test of this folder uses
    ASSERT_EQ(setenv("TAVRIX_LOG", "/dev/full", 1), 0);
    const int status = in_child([] {
        alarm(10);
        if (init_com(1) != RC_OK) return 1;
        return close_com() == RC_OK ? 0 : 2;
    });
    unsetenv("TAVRIX_LOG");
    EXPECT_EQ(status, 0) << "-1: the child was stopped by its alarm";
}

// The log is reopened at each open of a port, and each reopening closes the
// descriptor before: opens and closes leave one log descriptor at most.
TEST_F(PosixLibraryTest, OpensAndClosesLeaveOneLogDescriptor) {
    PtyPair pty;
    link_port(3, pty);
    const std::string log = port_folder() + "/cycles.log";
    unlink(log.c_str());
    ASSERT_EQ(setenv("TAVRIX_LOG", log.c_str(), 1), 0);
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(init_com(3), RC_OK) << cycle;
        ASSERT_EQ(close_com(), RC_OK) << cycle;
    }
    unsetenv("TAVRIX_LOG");
    EXPECT_EQ(descriptors_on(log), 1);
}
