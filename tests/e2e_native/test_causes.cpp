// tavrix_last_error from libtavrix.so on a real pseudo-terminal against the
// simulated reader, with the system's own errors: a device that is not
// there, one another program holds, a reader that stops answering or breaks
// off, and the reader's refusal of a code.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "harness/library_fixture.h"

using namespace e2e;

namespace {

std::string last_error() {
    char text[512];
    tavrix_last_error(text, sizeof text);
    return text;
}

}  // namespace

class CauseTest : public LibraryTest {
protected:
    std::string device() { return "COM" + std::to_string(slot().number()) + " (" + port_path(slot().index()) + ")"; }
};

TEST_F(CauseTest, TheReadersFailuresReadAsTheyHappened) {
    start_reader();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(power_on(), RC_OK);
    ASSERT_EQ(sele_card(CARD_4442), RC_OK);
    const struct {
        const char* fault;
        int32_t result;
        std::string cause;
    } cases[] = {
        {"silent", RC_LINK, "rd_str: READ zone 0 address 0x0000 count 8: no reply within 1000 ms"},
        {"cut:5", RC_LINK, "rd_str: READ zone 0 address 0x0000 count 8: the reply stopped after 5 of 11 bytes"},
        {"badlead", RC_LINK, "rd_str: READ zone 0 address 0x0000 count 8: a reply with a wrong lead byte (0x"},
        {"result:0x21", 0x21,
         "rd_str: READ zone 0 address 0x0000 count 8: the reader refused the command: result byte 0x21"},
    };
    unsigned char data[8];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        reader().control(std::string("fault ") + c.fault);
        EXPECT_EQ(rd_str(0, 0, 8, data), c.result);
        EXPECT_EQ(last_error().rfind(c.cause, 0), 0u) << last_error();
        EXPECT_EQ(inquire(0), RC_INQUIRE_OK);
        EXPECT_EQ(last_error(), "");
    }
    // A wrong code: the reader's own refusal of the data phase.
    EXPECT_EQ(chk_sc(0, 3, "123456"), 0x57);
    EXPECT_EQ(last_error(), "chk_sc: DATA 3 bytes for CHECK_CODE: the reader refused the command: result byte 0x57");
}

TEST_F(CauseTest, APortThatDoesNotOpenNamesTheSystemsReason) {
    // No simulator yet: the port's link does not exist.
    slot_ = std::make_unique<PortSlot>();
    EXPECT_EQ(init_com(slot().index()), RC_LINK);
    EXPECT_EQ(last_error(), "init_com: " + device() + ": no such file or directory (errno 2)");

    start_reader();
    const int held = open(port_path(slot().index()).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ic_init(slot().index(), 0), RC_LINK);
    EXPECT_EQ(last_error(), "ic_init: " + device() +
                                ": in use: another program holds the device's lock: resource temporarily "
                                "unavailable (errno 11)");
    close(held);
    EXPECT_EQ(ic_init(slot().index(), 0), RC_DEVICE_OPEN);
    EXPECT_EQ(last_error(), "");
}
