// Opening and closing the port, and what g_hCom holds after each.
#include "link_fixture.h"

using PortTest = LinkTest;

// The planted 0x1234 is a handle the library never gave out, so finding it unchanged at the end
// shows that a refused index leaves g_hCom alone instead of setting it to PORT_INVALID_HANDLE as a
// failed open does.
TEST_F(PortTest, OutOfRangeIndexTouchesNothing) {
    g_hCom = reinterpret_cast<void*>(0x1234);
    // INT32_MIN has a low half of 0, which would be a good index if it were cut to 16 bits. Its
    // refusal shows that init_com judges the full 32-bit value.
    for (int32_t index : {8, -1, 100, INT32_MIN}) {
        EXPECT_EQ(init_com(index), RC_LINK) << index;
    }
    // These two calls take the low 16 bits as a signed number, so 0x1FFFF becomes 0xFFFF, which is
    // -1, while 0x7FFF stays 32767 and is far above the last index, 7.
    for (int32_t index : {-1, 8, 0x1FFFF /* low half -1 */, 0x7FFF}) {
        EXPECT_EQ(ic_init(index, 0), RC_LINK) << index;
        EXPECT_EQ(auto_init(index, 0), RC_LINK) << index;
    }
    EXPECT_TRUE(port().opened_names.empty());
    EXPECT_EQ(g_hCom, reinterpret_cast<void*>(0x1234));
}

// Index n opens COM(n+1). For ic_init and auto_init the high half is dropped first: 0x10002 gives
// 2 and so COM3, 0x30007 gives 7 and so COM8. Their second argument has no effect on the name or
// on the result.
TEST_F(PortTest, IndexNamesTheComPort) {
    const struct {
        int32_t (*open)(int32_t);
        int32_t index;
        const char* name;
        // The entry points report success differently: init_com answers RC_OK, the other two
        // RC_DEVICE_OPEN. A caller that compares with the wrong one takes a good open for a
        // failure.
        int32_t success;
    } cases[] = {
        {init_com, 0, "COM1", RC_OK},
        {init_com, 7, "COM8", RC_OK},
        {[](int32_t i) { return ic_init(i, 0); }, 0x10002, "COM3", RC_DEVICE_OPEN},
        {[](int32_t i) { return ic_init(i, 0x7777); }, 0, "COM1", RC_DEVICE_OPEN},
        {[](int32_t i) { return auto_init(i, -5); }, 0x30007, "COM8", RC_DEVICE_OPEN},
    };
    for (const auto& c : cases) {
        fake::reset();
        EXPECT_EQ(c.open(c.index), c.success) << c.name;
        ASSERT_EQ(port().opened_names.size(), 1u);
        EXPECT_EQ(port().opened_names[0], c.name);
        EXPECT_EQ(port().open_handles.count(g_hCom), 1u);
        EXPECT_EQ(port().configure_calls, 1);
        EXPECT_EQ(port().timeout_calls, 1);
    }
}

// The handle is stored even when the open fails, so the old value of g_hCom is gone. Setting up
// the port is not tried on an invalid handle.
TEST_F(PortTest, FailedOpenLeavesInvalidHandle) {
    port().fail_open = true;
    EXPECT_EQ(init_com(2), RC_LINK);
    EXPECT_EQ(g_hCom, PORT_INVALID_HANDLE);
    EXPECT_EQ(port().configure_calls, 0);
}

// The fake refuses a name that is still held, as a system with exclusive ports does. The second
// open therefore fails because of the library's own first open.
TEST_F(PortTest, OpeningAPortAlreadyHeldFailsAndLosesTheHandle) {
    ASSERT_EQ(init_com(0), RC_OK);
    void* first = g_hCom;
    EXPECT_EQ(ic_init(0, 0), RC_LINK);
    EXPECT_EQ(g_hCom, PORT_INVALID_HANDLE);
    EXPECT_EQ(port().open_handles.count(first), 1u);  // still open, kept for the closers
}

// A failed open takes g_hCom away from the port opened before; the closers
// still reach that port, so it is not locked for the life of the process.
TEST_F(PortTest, CloseReleasesThePortThatAFailedOpenCutOff) {
    const struct {
        const char* what;
        int32_t (*close)();
        void (*fail_second_open)();
    } cases[] = {
        {"held by us, close_com", [] { return close_com(); }, [] {}},
        {"held by us, ic_exit", [] { return ic_exit(0); }, [] {}},
        {"absent, close_com", [] { return close_com(); }, [] { fake::port().fail_open = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        ASSERT_EQ(init_com(0), RC_OK);
        void* first = g_hCom;
        // The first two rows need no help here, since the port held by the first open already
        // makes the second one fail.
        c.fail_second_open();
        ASSERT_EQ(init_com(0), RC_LINK);
        ASSERT_EQ(g_hCom, PORT_INVALID_HANDLE);
        // Cleared before the closing steps, because the last init_com(0) of the row has to
        // succeed.
        port().fail_open = false;
        // With a good reply waiting, power_on() can fail only because g_hCom is invalid, not
        // because the reader is silent.
        port().answer(fake::result_reply(0));
        EXPECT_EQ(power_on(), RC_LINK);  // exchanges still go only through g_hCom
        EXPECT_TRUE(frames().empty());

        EXPECT_EQ(c.close(), RC_OK);
        EXPECT_EQ(port().closed_handles, std::vector<void*>{first});
        EXPECT_EQ(g_hCom, PORT_INVALID_HANDLE);
        port().system_calls = 0;
        EXPECT_EQ(c.close(), RC_LINK);  // nothing is held any more
        EXPECT_EQ(port().system_calls, 0);
        EXPECT_EQ(init_com(0), RC_OK);  // the port is free again
    }
}

// An open that gets a handle replaces g_hCom too (a port that cannot be set
// up, or a second good open): each close releases one port, the one in
// g_hCom first, then the latest opened before it, until none is left.
TEST_F(PortTest, ClosesReleaseEveryPortThatOpensLeftBehind) {
    const struct {
        const char* what;
        bool second_configures;
    } cases[] = {{"the second port cannot be set up", false}, {"two good opens", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        ASSERT_EQ(init_com(0), RC_OK);
        void* first = g_hCom;
        // The two rows differ in the second open alone: it gets a handle in both, but init_com
        // reports RC_LINK when the port cannot be configured. The closers must treat both handles
        // alike.
        port().fail_configure = !c.second_configures;
        EXPECT_EQ(init_com(3), c.second_configures ? RC_OK : RC_LINK);
        void* second = g_hCom;
        port().fail_configure = false;
        EXPECT_EQ(close_com(), RC_OK);
        EXPECT_EQ(ic_exit(0), RC_OK);
        EXPECT_EQ(port().closed_handles, (std::vector<void*>{second, first}));
        // Closing the older port does not write its handle back, so g_hCom still shows the value
        // that was closed first.
        EXPECT_EQ(g_hCom, second);
        port().system_calls = 0;
        EXPECT_EQ(close_com(), RC_LINK);
        EXPECT_EQ(port().system_calls, 0);
    }
}

// A port variable names a new device at each open, so one index can hold
// many ports. Opens as many as the library notes, on devices that all open.
class HeldPortsTest : public LinkTest {
protected:
    std::vector<void*> open_devices(uint32_t count) {
        port().naming = PORT_NAMING_POSIX;
        std::vector<void*> handles;
        for (uint32_t i = 0; i < count; ++i) {
            port().settings["TAVRIX_COM1"] = "/dev/reader" + std::to_string(i);
            EXPECT_EQ(init_com(0), RC_OK) << i;
            handles.push_back(g_hCom);
        }
        return handles;
    }
    // Closes until the closers answer RC_LINK, which must come without a
    // system call; the handles closed on the way, in order.
    std::vector<void*> close_all() {
        const size_t before = port().closed_handles.size();
        port().system_calls = 0;
        for (uint32_t i = 0; i <= HELD_PORT_LIMIT && close_com() == RC_OK; ++i) port().system_calls = 0;
        EXPECT_EQ(port().system_calls, 0) << "the last close found nothing held";
        return {port().closed_handles.begin() + static_cast<std::ptrdiff_t>(before), port().closed_handles.end()};
    }
};

TEST_F(HeldPortsTest, EveryPortOpenedStaysWithinTheClosersReach) {
    port().settings[tavrix::LOG_VARIABLE] = "ports.log";
    const std::vector<void*> handles = open_devices(HELD_PORT_LIMIT);
    EXPECT_EQ(port().open_handles.size(), HELD_PORT_LIMIT);

    // One more would be out of every close's reach: refused before the system
    // is asked, with g_hCom as it was, and the log says why.
    port().settings["TAVRIX_COM1"] = "/dev/one-too-many";
    port().system_calls = 0;
    EXPECT_EQ(init_com(0), RC_LINK);
    EXPECT_EQ(ic_init(0, 0), RC_LINK);
    EXPECT_EQ(port().system_calls, 0);
    EXPECT_EQ(port().opened_names.size(), HELD_PORT_LIMIT);
    EXPECT_EQ(g_hCom, handles.back());
    const std::string why =
        "-- COM1: /dev/one-too-many not opened: the library holds as many open ports as it keeps track of; close one "
        "first";
    size_t told = 0;
    for (const std::string& line : fake::log_lines("ports.log")) told += line.find(why) != std::string::npos;
    EXPECT_EQ(told, 2u) << "once for each refused open";

    // Each close releases one, the latest first, each once.
    EXPECT_EQ(close_all(), std::vector<void*>(handles.rbegin(), handles.rend()));
    EXPECT_TRUE(port().open_handles.empty());
    EXPECT_EQ(init_com(0), RC_OK) << "room again";
    EXPECT_EQ(close_com(), RC_OK);
}

// A host that drives several readers puts a handle it kept back in g_hCom and
// closes it; the note loses that one and keeps every other.
TEST_F(HeldPortsTest, ClosingOneFromTheMiddleLeavesEveryOtherToTheClosers) {
    const size_t PORTS = 6;
    for (size_t first : {size_t{0}, size_t{2}, size_t{4}, PORTS - 1}) {
        SCOPED_TRACE("closing port " + std::to_string(first) + " first");
        fake::reset();
        const std::vector<void*> handles = open_devices(PORTS);
        g_hCom = handles[first];
        ASSERT_EQ(close_com(), RC_OK);
        std::vector<void*> expected = {handles[first]};
        for (size_t i = PORTS; i-- > 0;) {
            if (i != first) expected.push_back(handles[i]);
        }
        EXPECT_EQ(close_all(), std::vector<void*>(expected.begin() + 1, expected.end()));
        EXPECT_EQ(port().closed_handles, expected);
        EXPECT_TRUE(port().open_handles.empty());
    }
}

// A close that the system refuses must not drop the record of the cut-off port, or the retry would
// find nothing to close. The refused try adds nothing to closed_handles, so one entry remains
// after two calls.
TEST_F(PortTest, CloseOfTheCutOffPortThatTheSystemRefusesKeepsItsNote) {
    ASSERT_EQ(init_com(0), RC_OK);
    void* first = g_hCom;
    ASSERT_EQ(init_com(0), RC_LINK);
    port().fail_close = true;
    EXPECT_EQ(close_com(), RC_LINK);
    port().fail_close = false;
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(port().closed_handles, std::vector<void*>{first});
}

TEST_F(PortTest, SecondOpenReplacesTheHandleWithoutClosing) {
    ASSERT_EQ(init_com(0), RC_OK);
    void* first = g_hCom;
    ASSERT_EQ(init_com(1), RC_OK);
    EXPECT_NE(g_hCom, first);
    EXPECT_TRUE(port().closed_handles.empty());
}

// An open runs in the order open, configure, timeouts, and stops at the first failure. After
// RC_LINK from a failed configure the handle is still live in g_hCom, so the caller has to close
// it before the port is free.
TEST_F(PortTest, ConfigureFailureKeepsThePortOpenUntilClosed) {
    port().fail_configure = true;
    EXPECT_EQ(init_com(0), RC_LINK);
    void* handle = g_hCom;
    EXPECT_EQ(port().open_handles.count(handle), 1u);
    EXPECT_EQ(port().timeout_calls, 0);
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(port().closed_handles, std::vector<void*>{handle});
}

// A value in g_hCom is no proof of an open port: it stays after a good close. The argument of
// ic_exit does not change what is closed or returned.
TEST_F(PortTest, CloseKeepsTheClosedValue) {
    ASSERT_EQ(init_com(0), RC_OK);
    void* handle = g_hCom;
    EXPECT_EQ(close_com(), RC_OK);
    EXPECT_EQ(g_hCom, handle);
    ASSERT_EQ(init_com(0), RC_OK);
    EXPECT_EQ(ic_exit(12345), RC_OK);  // 0, not 128
}

TEST_F(PortTest, CloseRefusedBySystemReportsLink) {
    ASSERT_EQ(init_com(0), RC_OK);
    void* handle = g_hCom;
    port().fail_close = true;
    EXPECT_EQ(close_com(), RC_LINK);
    EXPECT_EQ(g_hCom, handle);
    port().fail_close = false;
    EXPECT_EQ(close_com(), RC_OK);  // it was never closed
}

// Handles that are not the library's own open port never reach the system.
TEST_F(PortTest, DeadHandlesAreNeverHandedToTheSystem) {
    const struct {
        const char* what;
        void (*arrange)();
    } cases[] = {
        {"before any open", [] {}},
        {"after a failed open", [] { fake::port().fail_open = true; init_com(0); }},
        {"after a close", [] { init_com(0); close_com(); }},
    };
    for (const auto& c : cases) {
        fake::reset();
        g_hCom = nullptr;
        c.arrange();
        // Counted from here, because the arranging steps may make system calls of their own.
        fake::port().system_calls = 0;
        EXPECT_EQ(close_com(), RC_LINK) << c.what;
        EXPECT_EQ(ic_exit(0), RC_LINK) << c.what;
        EXPECT_EQ(power_on(), RC_LINK) << c.what;
        EXPECT_EQ(fake::port().system_calls, 0) << c.what;
        EXPECT_TRUE(fake::port().frames.empty()) << c.what;
    }
}

// The library must not remember a closed value as dead for good. The system may hand out the same
// number again, and after the new open exchanges and closes have to accept it.
TEST_F(PortTest, ReusedHandleValueWorksAfterReopen) {
    ASSERT_EQ(init_com(0), RC_OK);
    void* handle = g_hCom;
    ASSERT_EQ(close_com(), RC_OK);
    port().next_handle = reinterpret_cast<uintptr_t>(handle);  // the system reuses it
    ASSERT_EQ(init_com(0), RC_OK);
    ASSERT_EQ(g_hCom, handle);
    port().answer(fake::result_reply(0));
    EXPECT_EQ(power_on(), RC_OK);
    EXPECT_EQ(close_com(), RC_OK);
}

TEST_F(PortTest, SlaveByteIsZero) { EXPECT_EQ(g_nSla, 0); }
