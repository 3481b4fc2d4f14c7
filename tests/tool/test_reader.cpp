// tavrix check, power, beep, eject and the command line itself.
#include <stdlib.h>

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

// The tool's stage, then the library's call and request.
const std::string HANDSHAKE_FAILED = "tavrix: handshake: hand_shake: HANDSHAKE \"Z.<.\": ";

TEST_F(ToolReader, CheckReportsTheReadersAnswer) {
    const struct {
        const char* fault;  // for the first request, the handshake
        int status;
        std::string err;
    } cases[] = {
        {"", 0, ""},
        {"silent", 2, HANDSHAKE_FAILED + NO_REPLY + "\n" + next_line(CHECK_THE_LINE)},
        {"badcheck", 1, HANDSHAKE_FAILED + WRONG_CHECK_BYTE + "\n" + next_line(CHECK_SPEED_AND_SHARING)},
        {"result:0x21", 1,
         HANDSHAKE_FAILED + "a result reply came where the repeat of what was sent was due\n" +
             next_line(CHECK_SPEED_AND_SHARING)},
    };
    start_reader();
    for (const auto& c : cases) {
        reader().control("clear");
        if (*c.fault) reader().control(std::string("fault ") + c.fault);
        const Finished run = tool({"check"});
        EXPECT_EQ(run.status, c.status) << c.fault;
        EXPECT_EQ(run.err, c.err) << c.fault;
        EXPECT_EQ(run.out, c.status == 0 ? reader_answers(label()) : "") << c.fault;
        if (c.status == 0) {
            // A handshake, then an inquire.
            const std::vector<std::string> frames = reader().requests();
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(command_of(frames[0]), tavrix::CMD_HANDSHAKE) << frames[0];
        }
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
    ASSERT_EQ(tool({"power", "on"}).status, 0);
    const Finished run = tool({"eject"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card was ejected\n");
    EXPECT_NE(reader().control_line("card state").find("power=off"), std::string::npos);
    reader().control("fault silent");
    EXPECT_EQ(tool({"eject"}).err, "tavrix: eject: card_out: CARD_OUT \"ej\": " + NO_REPLY + "\n" + next_line(CHECK_THE_LINE));
}

TEST_F(ToolReader, ABadCommandLineIsAUsageError) {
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
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find(USAGE_HINT), std::string::npos) << shown << run.err;
    }
    const Finished help = tool_as_is({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status:\n  0  done\n"), std::string::npos);
    EXPECT_NE(help.out.find("Ports of this build"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Examples:\n  tavrix ports "), std::string::npos) << help.out;
    // A command's help shows the options of the tool as a whole.
    const Finished command_help = tool_as_is({"read", "--help"});
    EXPECT_EQ(command_help.status, 0);
    EXPECT_NE(command_help.out.find("Global options (before or after the command):\n  --port N|COMn"),
              std::string::npos)
        << command_help.out;
}

TEST_F(ToolReader, AnUnknownCommandIsNamedWithTheChoices) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"frobnicate"},
         "tavrix: unknown command \"frobnicate\"; choose one of: ports, check, power, beep, eject, read, write, "
         "cards, dump, restore, code, protect, security, guest, encrypt, decrypt, console\n"},
        {{"code", "verify", "FFFFFF"},
         "tavrix: unknown subcommand \"verify\" of 'code'; choose one of: present, change, write\n"},
        {{"--card", "4442x", "dump"},
         "tavrix: --card: unknown card type \"4442x\"; the types are 4442, 4432, 4428, 4418, 24c01a, 24c02, "
         "24c04, 24c08, 24c16, 24c64, 102, 1604 ('tavrix cards' shows them)\n"},
        {{"--port", "COM9", "check"}, "tavrix: --port: no port COM9: give 1 to 8 or COM1 to COM8\n"},
        {{"power"}, "tavrix: power needs the state to switch to: on or off\n"},
    };
    for (const auto& c : cases) {
        const Finished run = tool_as_is(c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.err + USAGE_HINT + "\n");
    }
}

TEST_F(ToolReader, DeviceNamesTheDeviceOfTheChosenPort) {
    start_reader();
    // Another port, made to open the test's reader.
    const std::string other = std::to_string(runner().port() % 8 + 1);
    const std::string device = runner().device();
    const Finished run = tool_as_is({"--port", other, "--device", device, "check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reader_answers("COM" + other + " (" + device + ")"));
}

// A device that is not there: said so, with where to look for the right one.
TEST_F(ToolReader, ADeviceThatDoesNotExistIsNamedWithWhereToLook) {
    const std::string other = std::to_string(runner().port() % 8 + 1);
    const std::string absent = runner().absent_device();
    const Finished run = tool_as_is({"--port", other, "--device", absent, "check"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, cannot_open("COM" + other + " (" + absent + ")", no_such_device(absent) + PORTS_HINT));
}

TEST_F(ToolReader, APortVariableTheLibraryRefusesIsNamed) {
    const std::string other = std::to_string(runner().port() % 8 + 1);
    const std::string variable = "TAVRIX_COM" + other;
    setenv(variable.c_str(), "ttyUSB0", 1);  // the tool inherits it; no absolute path, no COMn
    const Finished run = tool_as_is({"--port", other, "check"});
    unsetenv(variable.c_str());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("tavrix: cannot open COM" + other + " (ttyUSB0): " + variable +
                                "=ttyUSB0 names no device the library opens: give ",
                            0),
              0u)
        << run.err;
}

TEST_F(ToolReader, APortIsANumberOrItsComName) {
    start_reader();
    const std::string com = "com" + std::to_string(runner().port());
    const Finished run = tool_as_is({"--port", com, "check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reader_answers(label()));
}
