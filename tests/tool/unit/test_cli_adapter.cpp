// The command line over the operations, on a scripted card library: the
// texts it prints and fails with are the tool's, and input it refuses
// reaches no library call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "command_line.h"
#include "fake_card_library.h"
#include "results.h"
#include "tool_messages.h"

using namespace tavrix::cli;

namespace {

struct Ran {
    std::string out;     // stdout
    std::string failed;  // the Failure's message, as main() prints it after "tavrix: "
    std::string next;    // its next step, main()'s second line
    int status = 0;
};

class CliAdapter : public ::testing::Test {
protected:
    Ran tool(std::vector<std::string> args) {
        CLI::App app{"test", "tavrix"};
        GlobalOptions options;
        CommandLine line(app, options);
        build_command_line(line);
        std::reverse(args.begin(), args.end());  // CLI11 takes them last first
        app.parse(args);
        LibraryCallsOverride calls(library.library());
        Ran ran;
        ::testing::internal::CaptureStdout();
        try {
            line.run_chosen();
        } catch (const Failure& failure) {
            ran.failed = failure.what();
            ran.next = failure.next_step();
            ran.status = failure.status();
        }
        ran.out = ::testing::internal::GetCapturedStdout();
        return ran;
    }

    fake::CardLibrary library;
};

}  // namespace

TEST_F(CliAdapter, PrintsWhatTheToolPrintedForEachOperation) {
    library.memory[0x10] = 0x41;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"write", "0x20", "A1B2C3", "--verify"}, "wrote 3 bytes at 0x0020, read back and verified\n"},
        {{"write", "0x20", "A1B2C3", "--code", "FFFFFF"}, "wrote 3 bytes at 0x0020\n"},
        {{"read", "0x10", "2", "--hex"}, "41FF\n"},
        {{"code", "present", "FFFFFF"}, "the card accepted the code\n"},
        {{"code", "change", "123456", "--code", "FFFFFF"}, "the code was changed\n"},
        {{"security"}, "error counter: 0x07, 3 attempts left\n" + e2e::HIDDEN_CODE},
        {{"power", "on"}, "card power on\n"},
        {{"beep"}, "the reader beeped\n"},
        {{"eject"}, "the card was ejected\n"},
        {{"check"}, e2e::reader_answers("COM1 (/dev/ttyTEST0)")},
    };
    for (const auto& c : cases) {
        const Ran ran = tool(c.args);
        EXPECT_EQ(ran.failed, "") << c.args[0];
        EXPECT_EQ(ran.out, c.out) << c.args[0];
    }
}

TEST_F(CliAdapter, FailsWithTheToolsMessagesAndStatuses) {
    library.fail_next("write", 0x55);
    Ran ran = tool({"write", "0x20", "A1B2C3"});
    EXPECT_EQ(ran.failed, "writing 3 bytes at 0x0020: " + e2e::refused(0x55) + e2e::LOCKED_HINT);
    EXPECT_EQ(ran.status, EXIT_REFUSED);
    EXPECT_EQ(ran.out, "");

    ran = tool({"code", "present", "123456"});
    EXPECT_EQ("tavrix: " + ran.failed, e2e::CODE_REFUSED + "; 2 attempts left");
    EXPECT_EQ(ran.status, EXIT_REFUSED);

    library.fail_next("power_on", RC_LINK);
    ran = tool({"dump"});
    EXPECT_EQ(ran.failed, "card power on: " + e2e::LINK_FAILURE);
    EXPECT_EQ(ran.status, EXIT_LINK);
}

TEST_F(CliAdapter, InputItRefusesReachesNoLibraryCall) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "16", "ZZ"}, {"write", "16", "AA", "--code", "FFFF"}, {"read", "250", "10"},
          {"encrypt", "1A2B", "000102"}, {"beep", "300"}}) {
        const Ran ran = tool(args);
        EXPECT_EQ(ran.status, EXIT_BAD_INPUT) << args[0] << " " << args[1];
        EXPECT_NE(ran.failed, "");
    }
    EXPECT_EQ(library.calls, std::vector<std::string>{});
}

// --last-attempt is a global option: it counts before the command or after it.
TEST_F(CliAdapter, TheLastAttemptIsMadeOnlyWithTheFlagWhereverItStands) {
    const struct {
        std::vector<std::string> args;
        bool presented;
    } cases[] = {
        {{"code", "present", "FFFFFF"}, false},
        {{"--last-attempt", "code", "present", "FFFFFF"}, true},
        {{"code", "present", "FFFFFF", "--last-attempt"}, true},
        {{"write", "0x20", "A1", "--code", "FFFFFF", "--last-attempt"}, true},
    };
    for (const auto& c : cases) {
        library.calls.clear();
        library.counter = 0x01;
        const Ran ran = tool(c.args);
        const bool presented = std::count(library.calls.begin(), library.calls.end(), "chk_sc") == 1;
        EXPECT_EQ(presented, c.presented) << ran.failed;
        EXPECT_EQ(ran.failed, c.presented ? "" : e2e::LAST_ATTEMPT_STOP + e2e::LAST_ATTEMPT_HINT);
    }
}

TEST_F(CliAdapter, ADumpThatFailsPartWayKeepsItsBytesOnlyWhenAsked) {
    const std::string file = ::testing::TempDir() + "tavrix_cli_partial.bin";
    const std::string kept = file + ".partial";
    std::remove(file.c_str());
    std::remove(kept.c_str());
    const std::string failed = "reading 128 bytes at 0x0080: " + e2e::refused(0x52) + "; 128 of 256 bytes were read";
    library.memory[0] = 0x42;

    library.fail_next("read", RC_OK);
    library.fail_next("read", 0x52);
    Ran ran = tool({"dump", "-o", file});
    EXPECT_EQ(ran.failed, failed + ", and no file was written (--keep-partial keeps them in " + kept + ")");
    EXPECT_FALSE(std::ifstream(kept).is_open());

    library.fail_next("read", RC_OK);
    library.fail_next("read", 0x52);
    ran = tool({"dump", "-o", file, "--keep-partial"});
    EXPECT_EQ(ran.failed, failed + " and kept in " + kept + "; " + file + " was not written");
    EXPECT_EQ(ran.status, EXIT_REFUSED);
    std::ifstream part(kept, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(part)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "\x42" + std::string(127, '\xFF'));
    EXPECT_FALSE(std::ifstream(file).is_open());

    // A first piece that fails leaves nothing to keep.
    std::remove(kept.c_str());
    library.fail_next("read", 0x52);
    ran = tool({"dump", "-o", file, "--keep-partial"});
    EXPECT_EQ(ran.failed, "reading 128 bytes at 0x0000: " + e2e::refused(0x52) +
                              "; 0 of 256 bytes were read, and no file was written");
    EXPECT_FALSE(std::ifstream(kept).is_open());
}

// A reader gone silent in the middle of a dump: the cause, how far it got,
// that no file was written, and then the one step to take.
TEST_F(CliAdapter, ADumpCutOffByASilentReaderSaysSoAndWhatToCheck) {
    const std::string file = ::testing::TempDir() + "tavrix_cli_silent.bin";
    std::remove(file.c_str());
    const std::string cause = "srd_4442: READ zone 0 address 0x0080 count 32: " + e2e::NO_REPLY;
    library.fail_next("read", RC_OK);
    library.fail_next("read", RC_LINK, cause);
    const Ran ran = tool({"dump", "-o", file});
    EXPECT_EQ(ran.failed, "reading 128 bytes at 0x0080: " + cause + "; 128 of 256 bytes were read, and no file was "
                          "written (--keep-partial keeps them in " + file + ".partial)");
    EXPECT_EQ(ran.next, e2e::CHECK_THE_LINE);
    EXPECT_EQ(ran.status, EXIT_LINK);
    EXPECT_FALSE(std::ifstream(file).is_open());

    // A refusal has no step of the tool's guessing.
    library.fail_next("power_on", 0x50, "power_on: POWER on: " + e2e::refused(0x50));
    EXPECT_EQ(tool({"dump"}).next, "");
}
