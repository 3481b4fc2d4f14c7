// tavrix code present|change|write, protect and security, and the rule
// that card codes never show unless asked for.
#include "tavrix_protocol.h"
#include "tool_messages.h"
#include "tool_scenario.h"

using namespace e2e;

namespace {

// Looks through both output streams. The search is case-sensitive, so a code that could be printed
// in either case needs one call for each form.
bool mentions(const Finished& run, const std::string& text) {
    return run.out.find(text) != std::string::npos || run.err.find(text) != std::string::npos;
}

// Whether any request since the last clear presented a code to the card.
bool code_sent(ControlChannel& reader) {
    for (const std::string& frame : reader.requests())
        if (std::stoul(frame.substr(3, 2), nullptr, 16) == tavrix::CMD_CHECK_CODE) return true;
    return false;
}

}  // namespace

TEST_F(ToolSecurity, CodePresentSaysWhatTheCardAnswered) {
    start_with_code();
    Finished run = tool({"code", "present", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card accepted the code\n");

    for (const char* attempts : {"2 attempts left", "1 attempt left"}) {
        run = tool({"code", "present", "000000"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, CODE_REFUSED + "; " + attempts + "\n");
    }
    // The last attempt is made only when asked for; then the card is blocked
    // and gets no code again, asked for or not.
    reader().control("clear");
    run = tool({"code", "present", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: " + LAST_ATTEMPT_STOP + LAST_ATTEMPT_HINT + "\n");
    EXPECT_FALSE(code_sent(reader()));
    run = tool({"code", "present", "000000", "--last-attempt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CODE_REFUSED + "; no attempt left: the card is blocked for good\n");
    EXPECT_TRUE(code_sent(reader()));
    reader().control("clear");
    run = tool({"--last-attempt", "code", "present", CODE});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: " + BLOCKED_STOP + "\n");
    EXPECT_FALSE(code_sent(reader()));
    EXPECT_EQ(reader().control_line("sm"), "00 4A 7C 19");
}

// Every command that takes a code: a wrong one says the attempts left; with
// one attempt left the card is not given the code without --last-attempt.
TEST_F(ToolSecurity, EveryCommandWithACodeGuardsTheCardsAttempts) {
    start_with_code();
    const std::string image = scratch("image.bin");
    put_file(image, "\xA2\x13\x10\x91" + std::string(252, '\xFF'));
    const std::string guest = scratch("guest.txt");
    put_file(guest, std::string(192, '0'));
    const std::vector<std::vector<std::string>> commands = {
        {"write", "0x40", "AA", "--code", "123456", "--verify"},
        {"restore", image, "--code", "123456"},
        {"code", "change", "0A0B0C", "--code", "123456"},
        {"code", "write", "0A0B0C", "--code", "123456"},
        {"security", "--code", "123456"},
        {"guest", "format", "--code", "0A0B0C", "--current", "123456"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        reader().control("setsm 07" + CODE);
        Finished run = tool(command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, CODE_REFUSED + "; 2 attempts left\n");

        reader().control("setsm 01" + CODE);
        reader().control("clear");
        run = tool(command);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tavrix: " + LAST_ATTEMPT_STOP + LAST_ATTEMPT_HINT + "\n");
        EXPECT_FALSE(code_sent(reader()));
        EXPECT_EQ(reader().control_line("sm"), "01 4A 7C 19");
        EXPECT_EQ(reader().control_line("mem 64 1"), "FF");
    }
    // The guest card's write presents its code in the call itself: it is not made.
    reader().control("clear");
    const Finished run = tool({"guest", "write", guest, "--code", "123456"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tavrix: " + LAST_ATTEMPT_STOP + LAST_ATTEMPT_HINT + "\n");
    EXPECT_FALSE(code_sent(reader()));
}

TEST_F(ToolSecurity, AWrongCodeCostsAnAttemptAndTheRightOneRestoresThem) {
    start_with_code();
    Finished run = tool({"code", "present", "000000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CODE_REFUSED + "; 2 attempts left\n");
    // The sm line shows the error counter and then the three code bytes. The counter has one bit
    // set for each attempt left: 07 is binary 111 for three, 03 is 011 for two.
    EXPECT_EQ(reader().control_line("sm"), "03 4A 7C 19");
    // The security command reads the lowered counter without presenting a code, so looking at it
    // costs no attempt.
    run = tool({"security"});
    EXPECT_EQ(run.out, "error counter: 0x03, 2 attempts left\n" + HIDDEN_CODE);

    run = tool({"code", "present", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card accepted the code\n");
    // The accepted code sets the counter from 03 back to 07; the code bytes stay the same.
    EXPECT_EQ(reader().control_line("sm"), "07 4A 7C 19");
}

TEST_F(ToolSecurity, CodesOfTheWrongShapeAreBadInput) {
    const std::string empty = scratch("empty.bin");
    put_file(empty, "");
    // The length of a code follows the card type: 3 bytes on a 4442, 2 on a 4428, none on a 24c02.
    // The present code is checked like the new one. The restore case has two faults, an empty file
    // and a short code, and the file size is the one reported.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"code", "present", "4A7C"}, "tavrix: the code of a 4442 card is 3 bytes (6 hex digits)\n"},
        {{"code", "present", "4Z7C19"}, "tavrix: bad hex text in the code at pair 1\n"},
        {{"--card", "24c02", "code", "present", "4A7C19"}, "tavrix: a 24c02 card has no security code\n"},
        {{"code", "change", "12345", "--code", CODE}, "tavrix: hex text in the new code has an odd number of digits (5)\n"},
        {{"--card", "4428", "code", "write", "123456", "--code", "FFFF"},
         "tavrix: the code of a 4428 card is 2 bytes (4 hex digits)\n"},
        {{"code", "write", "123456", "--code", "FFFF"}, "tavrix: the code of a 4442 card is 3 bytes (6 hex digits)\n"},
        {{"write", "0x40", "00", "--code", "4A7C"}, "tavrix: the code of a 4442 card is 3 bytes (6 hex digits)\n"},
        {{"restore", empty, "--code", "4A7C"}, "tavrix: " + empty + " holds 0 bytes; a 4442 card holds 256\n"},
        {{"security", "--code", "4A"}, "tavrix: the code of a 4442 card is 3 bytes (6 hex digits)\n"},
        {{"guest", "format", "--code", CODE, "--current", "FF"},
         "tavrix: the code of a 4442 card is 3 bytes (6 hex digits)\n"},
    };
    start_with_code();
    // Starts the list of requests afresh, so that the check after the loop speaks only of the
    // rejected commands.
    reader().control("clear");
    for (const auto& c : cases) {
        const Finished run = tool(c.args);
        EXPECT_EQ(run.status, 4) << c.err;
        EXPECT_EQ(run.err, c.err);
    }
    // Nothing reached the reader.
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolSecurity, CodeChangeAndWriteSetANewCode) {
    start_with_code();
    // The three runs build on each other: each one finds the card with the code that the run
    // before it left there.
    Finished run = tool({"code", "change", "0A0B0C", "--code", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the code was changed\n");
    EXPECT_EQ(reader().control_line("sm"), "07 0A 0B 0C");

    // The new code is given in lower case and must be stored as the same bytes, D1 E2 F3.
    run = tool({"code", "write", "d1e2f3", "--code", "0A0B0C"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the code was written\n");
    EXPECT_EQ(reader().control_line("sm"), "07 D1 E2 F3");

    // The first code is no longer valid, so presenting it costs an attempt. The counter falls to
    // 03 and the new code 000000 is not written.
    run = tool({"code", "write", "000000", "--code", CODE});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, CODE_REFUSED + "; 2 attempts left\n");
    EXPECT_EQ(reader().control_line("sm"), "03 D1 E2 F3");
}

// A code given as "-" comes from standard input, one line each, so that it
// need not stand in the process list.
TEST_F(ToolSecurity, CodesGivenAsDashAreReadFromStandardInput) {
    start_with_code();
    RunOptions input;
    input.input = CODE + "\n";
    Finished run = tool({"code", "present", "-"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "the card accepted the code\n");
    // A code read from standard input must not be echoed in the output either.
    EXPECT_FALSE(mentions(run, CODE));

    // The first line ends in CR LF and the second in LF alone. The CR must be dropped, or it would
    // count as part of the code.
    input.input = "0a0b0c\r\n" + CODE + "\n";  // new code first, then the present one
    run = tool({"code", "change", "-", "--code", "-"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(reader().control_line("sm"), "07 0A 0B 0C");

    // The new code takes the only line and nothing is left for the present code. The run stops
    // with status 4, and the card keeps both its code and its full counter.
    input.input = "0A0B0C\n";  // one line for two secrets
    run = tool({"code", "write", "-", "--code", "-"}, input);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrix: the present code: standard input ended before it was given\n");
    EXPECT_EQ(reader().control_line("sm"), "07 0A 0B 0C");
}

// Every code and key of every subcommand takes "-": a standard input that
// runs out names the secret it was read for, before the reader is touched.
TEST_F(ToolSecurity, EverySecretCanComeFromStandardInput) {
    start_with_code();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string secret;  // the one whose line is missing
    };
    // In the case with both options as a dash, --current stands first, yet the one line given goes
    // to the card code and the present code is missing: the reading order is fixed and does not
    // follow the order of the options. The test creates neither card.bin nor guest.txt, and still
    // the missing secret is the error reported.
    const Case cases[] = {
        {{"code", "present", "-"}, "", "the code"},
        {{"code", "change", "-", "--code", CODE}, "", "the new code"},
        {{"code", "change", "0A0B0C", "--code", "-"}, "", "the present code"},
        {{"code", "write", "-", "--code", CODE}, "", "the new code"},
        {{"code", "write", "0A0B0C", "--code", "-"}, "", "the present code"},
        {{"write", "0", "AA", "--code", "-"}, "", "the code"},
        {{"restore", "card.bin", "--code", "-"}, "", "the code"},
        {{"security", "--code", "-"}, "", "the code"},
        {{"guest", "format", "--code", "-", "--current", CODE}, "", "the card code"},
        {{"guest", "format", "--code", "5B16E2", "--current", "-"}, "", "the present code"},
        {{"guest", "format", "--current", "-", "--code", "-"}, "5B16E2\n", "the present code"},
        {{"guest", "write", "guest.txt", "--code", "-"}, "", "the card code"},
        {{"encrypt", "-", "123456"}, "", "the key"},
        {{"decrypt", "-", "123456"}, "", "the key"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        // Adds the command line to any failure in this pass of the loop, since several cases
        // expect the same message.
        SCOPED_TRACE(shown);
        RunOptions input;
        input.input = c.input;
        const Finished run = tool(c.args, input);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, "tavrix: " + c.secret + ": standard input ended before it was given\n");
        EXPECT_EQ(run.out, "");
    }
    // None of the runs may have sent a frame: a missing secret is found before the reader is used.
    EXPECT_TRUE(reader().requests().empty());
}

TEST_F(ToolSecurity, CodeWriteOnA4428KeepsTwoBytes) {
    start_reader("4428");
    const Finished run = tool({"--card", "4428", "code", "write", "1234", "--code", "FFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The two code bytes of a 4428 are the last of its 1024 bytes, at 1022 and 1023, so the new
    // code can be checked through the plain memory view.
    EXPECT_EQ(reader().control_line("mem 1022 2"), "12 34");
}

TEST_F(ToolSecurity, ProtectShowsTheBitsAndTheProtectedBytes) {
    start_reader();
    // One digit per byte, in address order. The zeros stand at positions 0 to 3 and 8, which the
    // tool must sum up as the protected bytes 0-3 and 8.
    reader().control("setpm 00001111011111111111111111111111");
    Finished run = tool({"protect"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "protection bits of the 4442 card, one per byte from address 0 (1 = writable, 0 = protected):\n"
              "0000  00001111 01111111 11111111 11111111\n"
              "protected bytes: 0-3, 8\n");

    run = tool({"--card", "24c02", "protect"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrix: a 24c02 card has no protection memory\n");
}

TEST_F(ToolSecurity, ProtectReadsAll1024BitsOfA4428) {
    start_reader("4428");
    const Finished run = tool({"--card", "4428", "protect"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // 1024 bits at 32 a row make 32 rows; the heading and the closing summary bring the output to
    // 34 lines.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[32], "03E0  11111111 11111111 11111111 11111111");
    EXPECT_EQ(lines[33], "no byte is protected");
}

TEST_F(ToolSecurity, SecurityShowsTheCounterAndHidesTheCode) {
    start_with_code();
    // No code is presented here: the counter can be read on a locked card, and the code line says
    // only that the code is hidden.
    Finished run = tool({"security"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\n" + HIDDEN_CODE);

    // Presented first, the code reads, and still shows only when asked for.
    run = tool({"--trace", "security", "--code", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\n" + HIDDEN_CODE);
    // The trace keeps the call and its length of 3 but shows six stars in place of the hex digits
    // of the code.
    EXPECT_NE(run.err.find("trace: chk_sc(0, 3, \"******\") = 0\n"), std::string::npos) << run.err;
    EXPECT_FALSE(mentions(run, CODE)) << run.out << run.err;

    // The run before presented the code, yet it reads as zeros again here: a presentation does not
    // carry over to the next run. The note in the output keeps the zeros from being taken for the
    // real code.
    run = tool({"--show-secrets", "security"});
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\ncode: 000000 (reads as zeros until the code was presented)\n");

    // Only both options together show the real code: --code makes the card give it out, and
    // --show-secrets lets the tool print it.
    run = tool({"--show-secrets", "security", "--code", CODE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "error counter: 0x07, 3 attempts left\ncode: " + CODE + "\n");

    // The rejected code must lower the counter that the next security run reports, from 0x07 to
    // 0x03.
    ASSERT_EQ(tool({"code", "present", "000000"}).status, 1);
    run = tool({"security"});
    EXPECT_EQ(run.out, "error counter: 0x03, 2 attempts left\n" + HIDDEN_CODE);

    run = tool({"--card", "24c64", "security"});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "tavrix: a 24c64 card has no security memory\n");
}

TEST_F(ToolSecurity, CodesNeverShowInTracesUnlessAskedFor) {
    start_with_code();
    // The change and write commands set the code to the value it already has, so the commands
    // after them can go on presenting the same one.
    const std::vector<std::vector<std::string>> commands = {
        {"code", "present", CODE},
        {"code", "change", CODE, "--code", CODE},
        {"code", "write", CODE, "--code", CODE},
        {"write", "0x40", "00", "--code", CODE},
        {"security", "--code", CODE},
        {"code", "present", "4a7c18"},  // a wrong code is a secret too
    };
    for (const auto& command : commands) {
        std::vector<std::string> traced = {"--trace"};
        traced.insert(traced.end(), command.begin(), command.end());
        const Finished run = tool(traced);
        // Makes sure that a trace was written at all; without one, the check for a leaked code
        // would pass for no reason.
        EXPECT_NE(run.err.find("trace: "), std::string::npos) << command[1];
        // The first five digits are common to the right code 4A7C19 and the wrong 4a7c18, so one
        // prefix in both cases of letters finds either of them.
        EXPECT_FALSE(mentions(run, "4A7C1") || mentions(run, "4a7c1")) << command[1] << "\n" << run.out << run.err;
    }
    // The wrong one used an attempt; one right presentation restores them.
    ASSERT_EQ(tool({"code", "present", CODE}).status, 0);

    // The counterpart to the loop: with --show-secrets the same trace line must carry the code in
    // clear, which shows that the stars come from hiding and not from a missing value.
    const Finished shown = tool({"--trace", "--show-secrets", "code", "present", CODE});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("trace: chk_sc(0, 3, \"" + CODE + "\") = 0"), std::string::npos) << shown.err;
    const Finished hidden = tool({"--trace", "code", "present", CODE});
    EXPECT_NE(hidden.err.find("trace: chk_sc(0, 3, \"******\") = 0"), std::string::npos) << hidden.err;
}
