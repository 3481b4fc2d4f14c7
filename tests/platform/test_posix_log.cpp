// The POSIX backend's environment reads and log sinks.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace {

// Nothing is created here: unlink only removes a file left by an earlier run, so a test starts
// with the path free. mkdir's result is ignored because the directory usually exists already.
std::string scratch(const std::string& name) {
    mkdir(TAVRIX_POSIX_SCRATCH, 0755);
    const std::string path = std::string(TAVRIX_POSIX_SCRATCH) + "/" + name;
    unlink(path.c_str());
    return path;
}

// "(none)" tells a file that could not be opened from an empty one, which gives "". The stderr
// test relies on that difference.
std::string contents(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "(none)";
    char chunk[256];
    // read gives 0 at the end and -1 on an error, and both end the loop. The chunk has no
    // terminator, so the append must take n.
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

void write_text(log_sink sink, const std::string& text) {
    EXPECT_TRUE(platform_log_write(sink, text.data(), static_cast<uint32_t>(text.size())));
}

TEST(PosixSettings, AreTheEnvironmentsValuesWhenTheyFit) {
    const char* const name = "TAVRIX_TEST_SETTING";
    // Six bytes hold five characters and the terminator: "abcde" just fits, while "abcdef" needs
    // seven and is refused as too long.
    char value[6];
    unsetenv(name);
    EXPECT_EQ(platform_setting(name, value, sizeof value), SETTING_UNSET);
    // A variable that is set but empty counts as unset.
    setenv(name, "", 1);
    EXPECT_EQ(platform_setting(name, value, sizeof value), SETTING_UNSET);
    setenv(name, "abcde", 1);
    ASSERT_EQ(platform_setting(name, value, sizeof value), SETTING_READ);
    EXPECT_STREQ(value, "abcde");
    setenv(name, "abcdef", 1);
    EXPECT_EQ(platform_setting(name, value, sizeof value), SETTING_TOO_LONG);
    unsetenv(name);
}

// What stands at a log's path before the open, what the log must do with
// it, and the line the standard error gets when it does not open.
struct LogPlace {
    const char* name;
    const char* file;  // in the scratch folder
    std::function<void(const std::string& path)> make;
    bool opens;
    const char* reason;  // on the standard error, when it does not open
    // What must hold of the path and what it leads to afterwards.
    std::function<void(const std::string& path)> check;
    bool needs_root = false;  // only root can give a file away
};

mode_t mode_of(const std::string& path) {
    struct stat status{};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

void make_file(const std::string& path, mode_t mode, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

constexpr const char* KEPT = "kept\n";
constexpr const char* LOOP = "Too many levels of symbolic links (the log follows no symbolic link)";

// A port index whose device does not exist here, and that no test beside
// these links (ctest runs them side by side): the open reads the log's
// settings, then fails.
constexpr int32_t ABSENT_PORT = 7;

// The standard error of what runs, as a text.
template <typename Run>
std::string standard_error_of(Run run) {
    const std::string captured = scratch("stderr.txt");
    const int saved = dup(STDERR_FILENO);
    const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    run();
    dup2(saved, STDERR_FILENO);
    close(saved);
    return contents(captured);
}

int fifo_reader = -1;  // held open by the row that needs a reader

TEST(PosixLog, OpensOnlyAFileOfItsOwnAndSaysOnceWhyNot) {
    const LogPlace places[] = {
        {"a new file", "new.log", [](const std::string&) {}, true, "",
         [](const std::string& path) { EXPECT_EQ(mode_of(path), 0600u); }},
        {"a file of this user for it alone", "own.log", [](const std::string& p) { make_file(p, 0600, KEPT); }, true, "",
         [](const std::string& path) { EXPECT_EQ(contents(path).rfind(KEPT, 0), 0u) << "appended to"; }},
        {"a symbolic link to a file", "link.log",
         [](const std::string& p) {
             make_file(p + ".target", 0600, KEPT);
             ASSERT_EQ(symlink((p + ".target").c_str(), p.c_str()), 0);
         },
         false, LOOP, [](const std::string& path) { EXPECT_EQ(contents(path + ".target"), KEPT); }},
        {"a dangling symbolic link", "dangling.log",
         [](const std::string& p) {
             unlink((p + ".target").c_str());
             ASSERT_EQ(symlink((p + ".target").c_str(), p.c_str()), 0);
         },
         false, LOOP, [](const std::string& path) { EXPECT_EQ(contents(path + ".target"), "(none)"); }},
        {"a file others may read", "shared.log", [](const std::string& p) { make_file(p, 0644, KEPT); }, false,
         "others than its owner may read or write it",
         [](const std::string& path) {
             EXPECT_EQ(contents(path), KEPT);
             EXPECT_EQ(mode_of(path), 0644u);
         }},
        {"a file of another user", "nobodys.log",
         [](const std::string& p) {
             make_file(p, 0600, KEPT);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);  // nobody's
         },
         false, "owned by another user", [](const std::string& path) { EXPECT_EQ(contents(path), KEPT); }, true},
        {"a directory", "folder.log", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, false,
         "Is a directory", [](const std::string&) {}},
        {"a pipe without a reader", "unread.fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false,
         "No such device or address (a pipe without a reader, or no device)", [](const std::string&) {}},
        {"a pipe with a reader", "read.fifo",
         [](const std::string& p) {
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
             fifo_reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(fifo_reader, 0);
         },
         false, "not a regular file",
         [](const std::string&) {
             char byte;
             EXPECT_LE(read(fifo_reader, &byte, 1), 0) << "nothing was written to it";
             close(fifo_reader);
         }},
        {"a path in no folder", "no-folder/x.log", [](const std::string&) {}, false, "No such file or directory",
         [](const std::string&) {}},
    };
    // A link left at that name by an older build of these tests would open.
    unlink(platform_port_name(ABSENT_PORT));
    const mode_t old_mask = umask(0);
    for (const LogPlace& place : places) {
        SCOPED_TRACE(place.name);
        if (place.needs_root && geteuid() != 0) continue;
        const std::string path = scratch(place.file);
        rmdir(path.c_str());
        place.make(path);
        setenv(tavrix::LOG_VARIABLE, path.c_str(), 1);
        // Two opens of a port: the refusal is told once.
        const std::string told = standard_error_of([] {
            EXPECT_EQ(init_com(ABSENT_PORT), RC_LINK);
            EXPECT_EQ(init_com(ABSENT_PORT), RC_LINK);
        });
        unsetenv(tavrix::LOG_VARIABLE);
        EXPECT_EQ(init_com(ABSENT_PORT), RC_LINK);  // ends the log, if one opened
        if (place.opens) {
            EXPECT_EQ(told, "");
            EXPECT_NE(contents(path).find("-- log opened; times in ms since this line\n"), std::string::npos);
        } else {
            EXPECT_EQ(told, "tavrix: the frame log " + path + " was not opened: " + place.reason +
                                "; calls go on without it\n");
        }
        place.check(path);
    }
    umask(old_mask);
}

TEST(PosixLog, WhatCannotBeOpenedGivesNoSinkAndAReasonThatFits) {
    // The scratch folder, made first: run before every other test of this
    // file, the open would make a log file at its path, which breaks them all.
    scratch("folder-made");
    char reason[8];
    EXPECT_EQ(platform_log_open(TAVRIX_POSIX_SCRATCH, reason, sizeof reason), LOG_SINK_NONE);
    EXPECT_STREQ(reason, "Is a di");
    EXPECT_FALSE(platform_log_write(LOG_SINK_NONE, "x", 1));
}

// A sink whose writes fail (a full disk) says so at once rather than try
// again: in a child, so that a write that never gives up ends the child.
TEST(PosixLog, AWriteThatFailsReturnsAtOnce) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const log_sink sink = reinterpret_cast<log_sink>(static_cast<intptr_t>(full) + 1);  // the backend's handle
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        _exit(platform_log_write(sink, "line\n", 5) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "stopped by its alarm";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    close(full);
}

// Every close releases the sink's descriptor.
TEST(PosixLog, OpensAndClosesLeaveNoDescriptor) {
    const auto descriptors = [] {
        int count = 0;
        DIR* folder = opendir("/proc/self/fd");
        while (folder != nullptr && readdir(folder) != nullptr) ++count;
        if (folder != nullptr) closedir(folder);
        return count;
    };
    const std::string path = scratch("cycles.log");
    const int before = descriptors();
    for (int cycle = 0; cycle < 20; ++cycle) {
        char reason[64];
        const log_sink sink = platform_log_open(path.c_str(), reason, sizeof reason);
        ASSERT_NE(sink, LOG_SINK_NONE) << cycle;
        write_text(sink, "cycle\n");
        platform_log_close(sink);
    }
    EXPECT_EQ(descriptors(), before);
}

// "stderr" writes where descriptor 2 led at the open, through a descriptor
// of its own: closing the log leaves 2 open, and a later 2 is not written.
TEST(PosixLog, StderrIsADescriptorOfItsOwn) {
    const std::string first = scratch("stderr-first.txt");
    const std::string later = scratch("stderr-later.txt");
    const int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    const auto redirect = [](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    };
    redirect(first);
    char reason[64];
    const log_sink sink = platform_log_open("stderr", reason, sizeof reason);
    redirect(later);
    ASSERT_NE(sink, LOG_SINK_NONE);
    write_text(sink, "logged\n");
    platform_log_close(sink);
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
    close(STDERR_FILENO);
    EXPECT_EQ(platform_log_open("stderr", reason, sizeof reason), LOG_SINK_NONE);
    EXPECT_STREQ(reason, "Bad file descriptor");
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(contents(first), "logged\n");
    EXPECT_EQ(contents(later), "");
}

TEST(PosixLog, LinesCarryThisProcessAndThread) {
    EXPECT_EQ(platform_process_id(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(platform_thread_id(), static_cast<uint32_t>(gettid()));
}

}  // namespace
