// The tool's command line as main() builds it: port names, --device, the
// words for a missing or unknown command, and the help of every command.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "command_line.h"
#include "session.h"

using namespace tavrix::cli;

namespace {

// The whole command line, parsed; the message main() prints when the parse
// chose no command, or "" when it chose one.
std::string parse_message(std::vector<std::string> args) {
    CLI::App app{"test", "tavrix"};
    GlobalOptions options;
    CommandLine line(app, options);
    build_command_line(line);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::RequiredError&) {
        return line.chose_command() ? "missing an argument" : missing_command_message(app);
    }
    return "";
}

// Every command of the tool and its subcommands.
void each_command(const CLI::App& app, std::vector<const CLI::App*>& found) {
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        found.push_back(sub);
        each_command(*sub, found);
    }
}

class PortVariables : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"TAVRIX_COM1", "TAVRIX_COM2", "TAVRIX_COM3", "TAVRIX_COM8"}) unsetenv(name);
    }
};

}  // namespace

TEST(CommandLine, PortsAreNumbersOrComNames) {
    const struct {
        const char* text;
        int port;
    } cases[] = {
        {"1", 1}, {"8", 8}, {"COM1", 1}, {"com8", 8}, {"Com3", 3},
        {"0", 0}, {"9", 0}, {"COM9", 0}, {"COM0", 0}, {"COM", 0}, {"COM10", 0}, {"10", 0}, {"", 0}, {"COMx", 0}, {" 1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << c.text;
}

TEST(CommandLine, AMissingOrUnknownCommandIsNamedWithTheChoices) {
    const std::string commands =
        "ports, check, power, beep, eject, read, write, cards, dump, restore, code, protect, security, guest, "
        "encrypt, decrypt";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "a command is required; choose one of: " + commands},
        {{"--port", "2"}, "a command is required; choose one of: " + commands},
        {{"frobnicate"}, "unknown command \"frobnicate\"; choose one of: " + commands},
        {{"--port", "2", "frobnicate", "now"}, "unknown command \"frobnicate\"; choose one of: " + commands},
        {{"code"}, "a subcommand of 'code' is required; choose one of: present, change, write"},
        {{"code", "verify", "FFFFFF"}, "unknown subcommand \"verify\" of 'code'; choose one of: present, change, write"},
        {{"guest", "dump"}, "unknown subcommand \"dump\" of 'guest'; choose one of: read, format, write"},
        {{"read", "0"}, "missing an argument"},
        {{"check"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_message(c.args), c.message) << ::testing::PrintToString(c.args);
}

TEST(CommandLine, EveryCommandsHelpShowsTheGlobalOptions) {
    CLI::App app{"test", "tavrix"};
    GlobalOptions options;
    CommandLine line(app, options);
    build_command_line(line);
    std::vector<const CLI::App*> commands;
    each_command(app, commands);
    ASSERT_GE(commands.size(), 20u);
    for (const CLI::App* command : commands) {
        const std::string help = command->help();
        for (const char* option : {"Global options", "--port", "--device", "--card", "--trace", "--show-secrets",
                                   "Exit status:"})
            EXPECT_NE(help.find(option), std::string::npos) << command->get_name() << ": " << option;
        EXPECT_EQ(help.find("Examples:"), std::string::npos) << command->get_name();
    }
}

TEST(CommandLine, TheToolsHelpNamesEachPortsDeviceAndGivesExamples) {
    CLI::App app{"test", "tavrix"};
    GlobalOptions options;
    CommandLine line(app, options);
    build_command_line(line);
    const std::string help = app.help();
    for (const char* text : {"  COM1  /dev/ttyTEST0\n", "  COM4  /dev/ttyTEST3\n", "  COM8  /dev/ttyTEST7\n", "Examples:",
                             "Environment:\n  TAVRIX_COM1 to TAVRIX_COM8  ", "  TAVRIX_LOG_SECRETS  ",
                             "tavrix --device /dev/ttyUSB0 check", "TAVRIX_LOG=stderr tavrix check"})
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
}

TEST_F(PortVariables, TheDeviceInEffectIsTheVariablesOrTheBuilds) {
    PortDevice device = port_device(2);
    EXPECT_EQ(device.variable, "TAVRIX_COM2");
    EXPECT_EQ(device.shown, "/dev/ttyTEST1");
    EXPECT_EQ(device.opened, "/dev/ttyTEST1");
    EXPECT_FALSE(device.from_variable);
    EXPECT_EQ(port_label(2), "COM2 (/dev/ttyTEST1)");

    setenv("TAVRIX_COM2", "/dev/ttyUSB3", 1);
    device = port_device(2);
    EXPECT_TRUE(device.from_variable);
    EXPECT_EQ(device.opened, "/dev/ttyUSB3");
    EXPECT_EQ(port_label(2), "COM2 (/dev/ttyUSB3)");

    // A value the library refuses opens nothing, and the reason says what it takes.
    setenv("TAVRIX_COM2", "ttyUSB3", 1);
    EXPECT_EQ(port_device(2).opened, "");
    EXPECT_EQ(open_failure_reason(2, true),
              "TAVRIX_COM2=ttyUSB3 names no device the library opens: give an absolute path such as /dev/ttyUSB0");

    setenv("TAVRIX_COM2", "", 1);  // empty: the build's own
    EXPECT_EQ(port_device(2).opened, "/dev/ttyTEST1");
}

// A network endpoint is no path: it goes to the library as it is, and why it
// did not connect is the library's line after the port and the endpoint.
TEST_F(PortVariables, ANetworkEndpointIsTakenAsItIsAndTheLibrarySaysWhyItDidNotConnect) {
    for (const char* endpoint : {"tcp://127.0.0.1:4001", "rfc2217://reader-7:2217"}) {
        GlobalOptions options;
        options.port = 3;
        options.device = endpoint;
        apply_device_option(options);
        EXPECT_STREQ(getenv("TAVRIX_COM3"), endpoint);
        EXPECT_EQ(port_device(3).opened, endpoint);
        EXPECT_EQ(port_label(3), std::string("COM3 (") + endpoint + ")");
    }
    const std::string cause = "init_com: COM3 (rfc2217://reader-7:2217): not connected: the far end refused the connection";
    EXPECT_EQ(open_failure_reason(3, true, cause), "not connected: the far end refused the connection");
    EXPECT_EQ(open_failure_reason(3, true, "some other line"), "some other line");
    EXPECT_EQ(open_failure_reason(3, true), "the endpoint did not connect");
}

TEST_F(PortVariables, DeviceSetsTheChosenPortsVariableAsAnAbsolutePath) {
    GlobalOptions options;
    options.port = 8;
    options.device = "ttyUSB0";
    apply_device_option(options);
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    EXPECT_STREQ(getenv("TAVRIX_COM8"), (std::string(folder) + "/ttyUSB0").c_str());
    EXPECT_EQ(getenv("TAVRIX_COM1"), nullptr);

    options.port = 1;
    options.device = "/dev/serial/by-id/usb-x";
    apply_device_option(options);
    EXPECT_STREQ(getenv("TAVRIX_COM1"), "/dev/serial/by-id/usb-x");
}
