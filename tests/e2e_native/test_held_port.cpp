// A port that a failed open cut off from g_hCom: the closers still release
// it, once, so that this process and others can open it again.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "harness/library_fixture.h"
#include "tool_messages.h"

using namespace e2e;

namespace {

// This process's descriptors open on the terminal behind the port's link.
int descriptors_on(const std::string& link) {
    // The link is resolved to the terminal itself, because the entries in /proc/self/fd name the
    // real device. A missing link gives -1, which no check can mistake for "none open".
    char terminal[PATH_MAX];
    if (realpath(link.c_str(), terminal) == nullptr) return -1;
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    while (const dirent* entry = readdir(folder)) {
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        // readlink writes no terminator, so one byte is kept back for it.
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        // Entries that cannot be read are passed over. The descriptor opendir itself holds is
        // listed too, but it names the folder and so does not match.
        if (length <= 0) continue;
        target[length] = '\0';
        if (std::string(target) == terminal) ++count;
    }
    closedir(folder);
    return count;
}

// The value g_hCom has after a failed open: all bits set, and so distinct from the null that each
// test starts with.
void* const FAILED_OPEN = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

}  // namespace

class HeldPortTest : public LibraryTest {
protected:
    // Names the port as the tool's messages do; index 0 gives "COM1" followed by its link path in
    // brackets.
    std::string label() { return "COM" + std::to_string(slot().number()) + " (" + port_path(slot().index()) + ")"; }
};

TEST_F(HeldPortTest, AFailedOpenOfTheHeldPortLeavesItToTheClosersOnce) {
    // The two closers differ in signature, so each is wrapped to take no arguments and the same
    // steps run for both.
    const struct {
        const char* name;
        std::function<int32_t()> close;
    } closers[] = {
        {"close_com", [] { return close_com(); }},
        {"ic_exit", [] { return ic_exit(TAVRIX_DEVICE_HANDLE); }},
    };
    start_reader();
    const int port = slot().index();
    const std::string link = port_path(port);
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.name);
        ASSERT_EQ(init_com(port), RC_OK);
        // One descriptor now, still one after the failed open, none after the closer: the counts
        // show that the first open survives and is released once.
        EXPECT_EQ(descriptors_on(link), 1);
        // The port is held by this library, so opening it again fails.
        EXPECT_EQ(init_com(port), RC_LINK);
        EXPECT_EQ(g_hCom, FAILED_OPEN);
        EXPECT_EQ(hand_shake(), RC_LINK);
        EXPECT_EQ(descriptors_on(link), 1) << "the first open is still open";
        // The tool is a process of its own, so its failure shows that the port is held against
        // others too, although g_hCom no longer leads to it.
        Finished other = tool({"check"});
        EXPECT_EQ(other.status, 2) << "another process cannot open the port yet";
        EXPECT_EQ(other.err, cannot_open(label()));

        EXPECT_EQ(closer.close(), RC_OK) << "the closer releases the port the failed open cut off";
        EXPECT_EQ(descriptors_on(link), 0);
        EXPECT_EQ(g_hCom, FAILED_OPEN) << "g_hCom keeps what the failed open left";
        // Both closers are tried again, whichever one did the release, and each must find nothing
        // left.
        EXPECT_EQ(close_com(), RC_LINK) << "nothing is held any more";
        EXPECT_EQ(ic_exit(TAVRIX_DEVICE_HANDLE), RC_LINK);

        other = tool({"check"});
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_EQ(other.out, reader_answers(label()));
        // A full open and close shows the port is usable again, and leaves it free for the next
        // closer's round.
        ASSERT_EQ(init_com(port), RC_OK) << "this process opens it again";
        EXPECT_EQ(hand_shake(), RC_OK);
        EXPECT_EQ(close_com(), RC_OK);
        EXPECT_EQ(close_com(), RC_LINK);
        EXPECT_EQ(descriptors_on(link), 0);
    }
}
