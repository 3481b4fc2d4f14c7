// tavrix ports, check, power, beep, eject and the command line itself.
#include <unistd.h>

#include "harness/tool_fixture.h"
#include "harness/tool_messages.h"
#include "tavrix.h"

using namespace e2e;

namespace {

std::string label(const PortSlot& slot) {
    return "COM" + std::to_string(slot.number()) + " (" + port_path(slot.index()) + ")";
}

std::string ports_line(const Finished& run, const PortSlot& slot) {
    for (const std::string& line : lines_of(run.out))
        if (line.rfind(label(slot) + " ", 0) == 0) return line;
    // With no matching line the empty string makes the caller's search fail as an ordinary
    // expectation, with the tool's output shown.
    return "";
}

}  // namespace

using ToolReaderTest = ToolTest;

TEST_F(ToolReaderTest, PortsTellsWhichPortsOpen) {
    start_reader();
    Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Every port from COM1 to COM8 gets a line, whether it opens or not.
    EXPECT_EQ(lines_of(run.out).size(), 8u) << run.out;
    EXPECT_NE(ports_line(run, slot()).find(CAN_BE_OPENED), std::string::npos) << run.out;

    // While a host holds the port, no one else can open it.
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    // This process is the host that holds the port. The exit status is not checked, because it
    // depends on whether some other port opens.
    run = tool_as_is({"ports"});
    EXPECT_NE(ports_line(run, slot()).find(CANNOT_BE_OPENED), std::string::npos)
        << run.out;
    EXPECT_EQ(close_com(), RC_OK);
}

TEST_F(ToolReaderTest, PortsFailsWhenNoPortOpens) {
    std::vector<std::unique_ptr<PortSlot>> all;  // every port, and no reader on any
    // The slots are taken in rising index order, so two tests that each wait for several ports
    // cannot block each other. They are held to the end of the test, which keeps other tests'
    // readers off the ports.
    for (int i = 0; i < 8; ++i) all.push_back(std::make_unique<PortSlot>(i));
    const Finished run = tool_as_is({"ports"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tavrix: none of COM1 to COM8 can be opened\n");
}

TEST_F(ToolReaderTest, CheckReportsTheReadersAnswer) {
    // Status 2 means that nothing answered, 1 that the answer was wrong. The handshake reports
    // even a forced result such as 0x21 as a bad check, whereas beep names the refusal code.
    const struct {
        const char* fault;  // for the first request, the handshake
        int status;
        std::string err;
    } cases[] = {
        {"", 0, ""},
        {"silent", 2, "tavrix: handshake: " + NO_ANSWER + "\n"},
        {"badcheck", 1, "tavrix: handshake: " + BAD_CHECK + "\n"},
        {"result:0x21", 1, "tavrix: handshake: " + BAD_CHECK + "\n"},
    };
    start_reader();
    for (const auto& c : cases) {
        if (*c.fault) reader().control(std::string("fault ") + c.fault);
        const Finished run = tool({"check"});
        EXPECT_EQ(run.status, c.status) << c.fault;
        EXPECT_EQ(run.err, c.err) << c.fault;
        EXPECT_EQ(run.out, c.status == 0 ? reader_answers(label(slot())) : "")
            << c.fault;
        // Clears whatever fault is still armed, so that the next case meets only its own.
        reader().control("fault none");
    }
}

TEST_F(ToolReaderTest, CheckFailsOnAPortThatCannotBeOpened) {
    // Takes a port without starting a reader on it. start_reader below uses the slot already set,
    // so the message built here fits both failures. The local name refused hides the helper
    // function that other tests call.
    slot_ = std::make_unique<PortSlot>();
    const std::string refused = cannot_open(label(slot()));
    // No reader at all.
    Finished run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, refused);
    // A reader whose port another host holds.
    start_reader();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    run = tool({"check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(close_com(), RC_OK);
    // The same command succeeds once the port is released, so the failure before came from the
    // holder and not from the reader.
    EXPECT_EQ(tool({"check"}).status, 0);
}

TEST_F(ToolReaderTest, PowerSwitchesTheCard) {
    start_reader();
    Finished run = tool({"power", "on"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "card power on\n");
    // The state comes from the simulator's control channel, so it shows what happened to the card
    // and not just what the tool printed.
    EXPECT_NE(reader().control_line("card state").find("power=on"), std::string::npos);
    run = tool({"power", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "card power off\n");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);
    // An unknown word after power is a usage error, status 3.
    EXPECT_EQ(tool({"power", "up"}).status, 3);
}

TEST_F(ToolReaderTest, PowerOnWithoutACardIsRefused) {
    start_reader("none");
    const Finished run = tool({"power", "on"});
    EXPECT_EQ(run.status, 1);
    // The reader does answer here, with result 0x50, hence status 1 and not the 2 of a silent
    // line.
    EXPECT_EQ(run.err, "tavrix: card power on: " + refused(0x50) + "\n");
}

TEST_F(ToolReaderTest, BeepSendsItsValue) {
    start_reader();
    // Empties the request record, so that the comparison below proves the beep sends exactly one
    // request.
    reader().control("clear");
    Finished run = tool({"beep", "7"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the reader beeped\n");
    // The last byte is the complement of the low byte of the sum of those before it: 80 + 07 + 07
    // = 8E, and FF - 8E = 71.
    EXPECT_EQ(reader().requests(), std::vector<std::string>{"80 07 07 71"});
    EXPECT_NE(reader().control_line("card state").find("beeps=1"), std::string::npos);

    reader().control("fault result:0x33");
    run = tool({"beep"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: beep: " + refused(0x33) + "\n");

    // The value travels in a single byte, so 255 is the highest. A number out of range gets status
    // 4, apart from the 3 of a malformed command line.
    run = tool({"beep", "256"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrix: the beep value 256 is above 255\n");
}

TEST_F(ToolReaderTest, EjectPowersTheCardOff) {
    start_reader();
    // The card must be on first, or power=off afterwards would prove nothing about eject.
    ASSERT_EQ(tool({"power", "on"}).status, 0);
    const Finished run = tool({"eject"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card was ejected\n");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);
    reader().control("fault silent");
    EXPECT_EQ(tool({"eject"}).err, "tavrix: eject: " + NO_ANSWER + "\n");
}

TEST_F(ToolReaderTest, VersionNamesTheProjectVersion) {
    // TAVRIX_EXPECTED_VERSION: the project version, from CMake.
    const Finished run = tool_as_is({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The macro must expand to a quoted string, since it is joined to the literals on either side
    // at compile time.
    EXPECT_EQ(run.out, "tavrix " TAVRIX_EXPECTED_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(ToolReaderTest, ABadCommandLineIsAUsageError) {
    // No reader is started, so these lines must be rejected on their wording alone. Ports 0 and 9
    // lie just outside the range 1 to 8, and the empty list is a call with no command.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"frobnicate"},
        {"--port", "0", "check"},
        {"--port", "9", "check"},
        {"--card", "9999", "dump"},
        {"read", "0"},
        {"code"},
        {"guest", "write", "file"},
    };
    for (const auto& args : lines) {
        const Finished run = tool_as_is(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(run.status, 3) << shown;
        EXPECT_NE(run.err.find(USAGE_HINT), std::string::npos)
            << shown << run.err;
    }
    // Help that was asked for is a success and goes to standard output, unlike the usage hint,
    // which goes to standard error.
    const Finished help = tool_as_is({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 done"), std::string::npos);
}
