// tavrix check, power, beep, eject and the command line itself.
#include "tavrix_protocol.h"
#include "tool_messages.h"
#include "tool_scenario.h"

using namespace e2e;

namespace {

// The command byte of a request frame as the control channel lists it.
unsigned command_of(const std::string& frame) { return std::stoul(frame.substr(3, 2), nullptr, 16); }

// The beeps=N count of a card state line.
int beeps(const std::string& state) { return std::stoi(state.substr(state.find("beeps=") + 6)); }

}  // namespace

TEST_F(ToolReader, CheckReportsTheReadersAnswer) {
    // A damaged answer and the result byte 0x21 are reported in the same words with status 1,
    // while silence gives status 2. The empty name stands for a run without a fault.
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
        // Drops the frames of the run before, so that the count of two below covers this run
        // alone.
        reader().control("clear");
        if (*c.fault) reader().control(std::string("fault ") + c.fault);
        const Finished run = tool({"check"});
        EXPECT_EQ(run.status, c.status) << c.fault;
        EXPECT_EQ(run.err, c.err) << c.fault;
        // A failed check must print nothing on standard output; the reader's answer belongs there
        // only on success.
        EXPECT_EQ(run.out, c.status == 0 ? reader_answers(label()) : "") << c.fault;
        if (c.status == 0) {
            // A handshake, then an inquire.
            const std::vector<std::string> frames = reader().requests();
            // An ASSERT, because frames[0] is read next.
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(command_of(frames[0]), tavrix::CMD_HANDSHAKE) << frames[0];
        }
        // Takes the fault back, so that none is left to disturb the next case.
        reader().control("fault none");
    }
}

TEST_F(ToolReader, PowerSwitchesTheCard) {
    start_reader();
    Finished run = tool({"power", "on"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "card power on\n");
    // The state is asked of the simulated reader over its control channel, so a tool that printed
    // success without switching the card would fail here.
    EXPECT_NE(reader().control_line("card state").find("power=on"), std::string::npos);
    run = tool({"power", "off"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "card power off\n");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);
    // A word other than on or off is a usage error with status 3.
    EXPECT_EQ(tool({"power", "up"}).status, 3);
}

TEST_F(ToolReader, PowerOnWithoutACardIsRefused) {
    // The reader runs with an empty slot, so it answers but refuses. That is status 1, with
    // nothing on standard output.
    start_reader("none");
    const Finished run = tool({"power", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tavrix: card power on: " + refused(0x50) + "\n");
}

TEST_F(ToolReader, BeepSendsItsValue) {
    start_reader();
    // The count is taken first and compared as a difference, so the test does not depend on how
    // many beeps came before.
    const int before = beeps(reader().control_line("card state"));
    Finished run = tool({"beep", "7"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the reader beeped\n");
    // The list must hold this one frame and nothing else: a beep is sent without a handshake or a
    // power on before it.
    EXPECT_EQ(reader().requests(), std::vector<std::string>{"80 07 07 71"});
    EXPECT_EQ(beeps(reader().control_line("card state")), before + 1);

    reader().control("fault result:0x33");
    // The value may be left out: the command still reaches the reader, whose refusal is then
    // reported.
    run = tool({"beep"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: beep: " + refused(0x33) + "\n");

    // 255 is the highest value taken. A number that is too large is bad input with status 4, not a
    // usage error.
    run = tool({"beep", "256"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrix: the beep value 256 is above 255\n");
}

TEST_F(ToolReader, EjectPowersTheCardOff) {
    start_reader();
    // The card must be on before the eject; otherwise power=off afterwards would not show that the
    // eject changed anything.
    ASSERT_EQ(tool({"power", "on"}).status, 0);
    const Finished run = tool({"eject"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card was ejected\n");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);
    reader().control("fault silent");
    EXPECT_EQ(tool({"eject"}).err, "tavrix: eject: " + NO_ANSWER + "\n");
}

TEST_F(ToolReader, ABadCommandLineIsAUsageError) {
    // From the empty command line over unknown words and out-of-range ports to missing or surplus
    // arguments, these all end with status 3, apart from the status 4 of a well-formed command
    // with a bad value.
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
        // The arguments are joined for the failure messages, which would otherwise not tell which
        // line failed.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(run.status, 3) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // Only the hint is looked for, so the text around it may differ from case to case.
        EXPECT_NE(run.err.find(USAGE_HINT), std::string::npos) << shown << run.err;
    }
    // Help that was asked for is a success: status 0, with the text on standard output.
    const Finished help = tool_as_is({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 done"), std::string::npos);
}
