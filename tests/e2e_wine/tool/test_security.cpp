// tavrix.exe security and code present: the error counter as the card
// keeps it, and the code hidden unless asked for.
#include "harness/tool_messages.h"
#include "wine_tool.h"

using namespace e2e;

namespace {

// Distinctive, so that any echo shows.
const std::string CODE = "4A7C19";

bool mentions(const Finished& run, const std::string& text) {
    return run.out.find(text) != std::string::npos || run.err.find(text) != std::string::npos;
}

}  // namespace

class ToolSecurity : public WineToolTest {
protected:
    void SetUp() override {
        WineToolTest::SetUp();
        reader().control("setsm 07" + CODE);
    }
};

TEST_F(ToolSecurity, SecurityShowsTheCounterAndMasksTheCode) {
    Finished run = tool({"security"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\n" + HIDDEN_CODE);

    // Presented first, the code reads, and still shows only when asked for.
    run = tool({"--trace", "security", "--code", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\n" + HIDDEN_CODE);
    EXPECT_NE(run.err.find("trace: chk_sc(0, 3, \"******\") = 0\n"), std::string::npos) << run.err;
    EXPECT_FALSE(mentions(run, CODE)) << run.out << run.err;

    run = tool({"--show-secrets", "security", "--code", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\ncode: " + CODE + "\n");
}

TEST_F(ToolSecurity, AWrongCodeCostsAnAttempt) {
    Finished run = tool({"code", "present", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CODE_REFUSED + "; 2 attempts left\n");
    EXPECT_EQ(reader().control_line("sm"), "03 4A 7C 19");
    run = tool({"security"});
    EXPECT_EQ(run.out, "error counter: 0x03, 2 attempts left\n" + HIDDEN_CODE);

    run = tool({"code", "present", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card accepted the code\n");
    EXPECT_EQ(reader().control_line("sm"), "07 4A 7C 19");
}
