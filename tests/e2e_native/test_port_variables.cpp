// TAVRIX_COM1 names the device that COM1 opens, for libtavrix.so against the
// simulated reader: a pseudo-terminal's own path, and a value it refuses.
#include <limits.h>
#include <stdlib.h>

#include "harness/library_fixture.h"

using namespace e2e;

class PortVariableTest : public LibraryTest {
protected:
    void TearDown() override {
        LibraryTest::TearDown();
        unsetenv("TAVRIX_COM1");
        unsetenv("TAVRIX_LOG");
    }
};

// The test's reader sits on COM8's link; COM1 reaches it by the pty's path,
// whatever the build's own COM1 is (another test's reader, or nothing).
TEST_F(PortVariableTest, ThePathInTavrixCom1IsTheDeviceThatComOneOpens) {
    slot_ = std::make_unique<PortSlot>(7);
    start_reader();
    char terminal[PATH_MAX];
    ASSERT_NE(realpath(port_path(slot().index()).c_str(), terminal), nullptr);
    ASSERT_EQ(std::string(terminal).rfind("/dev/pts/", 0), 0u) << terminal;
    ASSERT_EQ(setenv("TAVRIX_COM1", terminal, 1), 0);
    ASSERT_EQ(init_com(0), RC_OK);
    reader().control("clear");
    EXPECT_EQ(hand_shake(), RC_OK);
    EXPECT_EQ(reader().requests(), std::vector<std::string>{"80 05 5A A5 3C C3 7C"});
    EXPECT_EQ(close_com(), RC_OK);
}

TEST_F(PortVariableTest, AValueThatIsNoAbsolutePathOpensNothing) {
    start_reader();
    const std::string log = scratch("ports.log");
    setenv("TAVRIX_LOG", log.c_str(), 1);
    // The reader's link, but relative: refused before any system call.
    const std::string link = port_path(slot().index());
    ASSERT_EQ(setenv("TAVRIX_COM1", link.substr(link.rfind('/') + 1).c_str(), 1), 0);
    EXPECT_EQ(init_com(0), RC_LINK);
    EXPECT_EQ(g_hCom, nullptr);
    EXPECT_EQ(hand_shake(), RC_LINK);
    EXPECT_NE(file_text(log).find("-- COM1: TAVRIX_COM1=\"ttyTVX" + std::to_string(slot().index()) +
                                  "\" names no device this system opens: nothing opened\n"),
              std::string::npos)
        << file_text(log);
}
