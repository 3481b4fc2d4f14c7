// The POSIX backend's environment reads and log sinks.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

std::string scratch(const std::string& name) {
    mkdir(TAVRIX_POSIX_SCRATCH, 0755);
    const std::string path = std::string(TAVRIX_POSIX_SCRATCH) + "/" + name;
    unlink(path.c_str());
    return path;
}

std::string contents(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "(none)";
    char chunk[256];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

void write_text(log_sink sink, const std::string& text) {
    EXPECT_TRUE(platform_log_write(sink, text.data(), static_cast<uint32_t>(text.size())));
}

TEST(PosixSettings, AreTheEnvironmentsValuesWhenTheyFit) {
    const char* const name = "TAVRIX_TEST_SETTING";
    char value[6];
    unsetenv(name);
    EXPECT_EQ(platform_setting(name, value, sizeof value), SETTING_UNSET);
    setenv(name, "", 1);
    EXPECT_EQ(platform_setting(name, value, sizeof value), SETTING_UNSET);
    setenv(name, "abcde", 1);
    ASSERT_EQ(platform_setting(name, value, sizeof value), SETTING_READ);
    EXPECT_STREQ(value, "abcde");
    setenv(name, "abcdef", 1);
    EXPECT_EQ(platform_setting(name, value, sizeof value), SETTING_TOO_LONG);
    unsetenv(name);
}

TEST(PosixLog, AFileIsCreatedForItsOwnerAndAppendedTo) {
    const std::string path = scratch("appended.log");
    log_sink sink = platform_log_open(path.c_str());
    ASSERT_NE(sink, LOG_SINK_NONE);
    write_text(sink, "first\n");
    platform_log_close(sink);
    struct stat status{};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    sink = platform_log_open(path.c_str());
    ASSERT_NE(sink, LOG_SINK_NONE);
    write_text(sink, "second\n");
    platform_log_close(sink);
    EXPECT_EQ(contents(path), "first\nsecond\n");
}

TEST(PosixLog, WhatCannotBeOpenedGivesNoSinkAndNeverWaits) {
    const std::string fifo = scratch("no-reader.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string targets[] = {scratch("missing") + "/x.log", TAVRIX_POSIX_SCRATCH, fifo, ""};
    for (const std::string& target : targets) {
        EXPECT_EQ(platform_log_open(target.c_str()), LOG_SINK_NONE) << target;
    }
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
        const log_sink sink = platform_log_open(path.c_str());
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
    const log_sink sink = platform_log_open("stderr");
    redirect(later);
    ASSERT_NE(sink, LOG_SINK_NONE);
    write_text(sink, "logged\n");
    platform_log_close(sink);
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
    close(STDERR_FILENO);
    EXPECT_EQ(platform_log_open("stderr"), LOG_SINK_NONE);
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
