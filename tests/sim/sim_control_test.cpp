// The control channel's text commands, and card images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "card_factory.h"
#include "control.h"
#include "image.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

// Drives the simulator from both ends and checks the text that comes back. A test sends host bytes
// into the simulator and command lines into the control channel, which works on that same
// simulator, then compares the answers, mostly the frame trace. Faults, card and trace live in the
// simulator, so each command or request in a test starts from what the earlier ones left. The
// image tests further down need no simulator: they turn cards into text and back, and check how
// malformed text is refused.
class ControlTest : public ::testing::Test {
protected:
    std::string cmd(const std::string& line) { return control.handle(line, now); }
    // Gives the bytes to the simulator, lets it work up to now and drops the reply bytes. Tests
    // see replies through the "frames" trace instead, where H is a host frame, R a reply and J
    // junk.
    void host(const Bytes& bytes) {
        sim.receive(bytes.data(), bytes.size(), now);
        sim.advance(now);
        sim.take_output(now);
    }

    // No test here moves this on, so whatever is expected must happen without time passing.
    Micros now = 0;
    Simulator sim{make_card("4442"), {}};
    // Holds on to sim, so it has to be declared after it: members are built in order of
    // declaration.
    ControlChannel control{sim};
};

TEST_F(ControlTest, AnswersEndWithOkOrErr) {
    EXPECT_EQ(cmd("ping"), "ok\n");
    EXPECT_EQ(cmd("bogus"), "err unknown command 'bogus' (try help)\n");
    EXPECT_EQ(cmd("ping extra"), "err unknown command 'ping' (try help)\n");
    EXPECT_EQ(cmd("fault nonsense"), "err unknown fault kind 'nonsense'\n");
    EXPECT_EQ(cmd("fault cut:x"), "err cut needs a number from 0 to 1024\n");
    EXPECT_EQ(cmd("fault dup:1"), "err dup takes no argument\n");
    EXPECT_EQ(cmd("fault extra:256"), "err extra needs a number from 0 to 255\n");
    EXPECT_EQ(cmd("fault extra:"), "err extra needs a number from 0 to 255\n");
    EXPECT_EQ(cmd("card insert 9999"), "err unknown card type '9999'\n");
}

TEST_F(ControlTest, FramesListsEveryDirectionUntilClear) {
    host({0x80, 0x01, 0x1E, 0x60});
    host({0x01, 0x02});
    // The stray 01 02 must be listed although the clock has not moved. In each frame the bytes add
    // up to FF modulo 256: 80 + 01 + 1E + 60 = FF.
    EXPECT_EQ(cmd("frames"), "H 80 01 1E 60\nR 80 00 1E 61\nJ 01 02\nok\n");
    EXPECT_EQ(cmd("clear"), "ok\n");
    EXPECT_EQ(cmd("frames"), "ok\n");
}

TEST_F(ControlTest, QueuedFaultsAreUsedOnceEachAndNoneClearsThem) {
    EXPECT_EQ(cmd("fault cut:1"), "ok\n");
    EXPECT_EQ(cmd("fault badlead"), "ok\n");
    EXPECT_EQ(sim.faults().queued(), 2u);
    host({0x80, 0x01, 0x1E, 0x60});
    // The first echo used up cut:1, so what this drops is the badlead still waiting. Without it
    // the second reply would start with a wrong lead byte.
    EXPECT_EQ(cmd("fault none"), "ok\n");
    host({0x80, 0x01, 0x1E, 0x60});
    EXPECT_EQ(cmd("frames"), "H 80 01 1E 60\nR 80\nH 80 01 1E 60\nR 80 00 1E 61\nok\n");
}

// The Nth request gets the fault: N - 1 passes first, queued one by one or
// with after:. A data phase is a request of its own.
TEST_F(ControlTest, PassesAndAfterPutAFaultOnALaterRequest) {
    const Bytes echo{0x80, 0x01, 0x1E, 0x60};
    const std::string echo_pair = "H 80 01 1E 60\nR 80 00 1E 61\n";
    EXPECT_EQ(cmd("fault result:0x21 after:2"), "ok\n");
    // after:2 is stored as two passes and the fault itself, hence three entries.
    EXPECT_EQ(sim.faults().queued(), 3u);
    for (int i = 0; i < 4; ++i) host(echo);
    // Requests one and two use up the passes, the third gets result 21 and the fourth finds the
    // queue empty. The refused reply has its own valid check byte: 80 + 01 + 21 + 5D = FF.
    EXPECT_EQ(cmd("frames"), echo_pair + echo_pair + "H 80 01 1E 60\nR 80 01 21 5D\n" + echo_pair + "ok\n");

    // The four echoes have emptied the queue, so only the trace needs clearing before the next
    // part.
    cmd("clear");
    EXPECT_EQ(cmd("fault pass"), "ok\n");
    EXPECT_EQ(cmd("fault result:0x57"), "ok\n");
    host({0x80, 0x03, 0x00, 0x7C});              // power on: passes
    host({0x80, 0x0B, 0x00, 0x00, 0x00, 0x03, 0x71});  // code check header: 0x57
    EXPECT_EQ(cmd("frames"),
              "H 80 03 00 7C\nR 80 01 00 7E\nH 80 0B 00 00 00 03 71\nR 80 01 57 27\nok\n");

    EXPECT_EQ(cmd("fault silent after:x"), "err after needs a number from 0 to 1000, e.g. after:2\n");
    EXPECT_EQ(cmd("fault silent later"), "err after needs a number from 0 to 1000, e.g. after:2\n");
    EXPECT_EQ(cmd("fault pass,silent"), "err pass stands alone\n");
    EXPECT_EQ(cmd("fault none after:1"), "err unknown fault kind 'none'\n");
    // The two entries queued above were used by the two requests, so zero here shows that a
    // refused command queues nothing, not even the passes of its after: part.
    EXPECT_EQ(sim.faults().queued(), 0u);
}

// An aimed fault waits for the Nth request of its command from now, as the
// trace names it (any case); other commands pass untouched, a data phase
// is DATA, and aimed, queued and persistent faults combine.
TEST_F(ControlTest, AimedFaultsHitTheNthRequestOfTheirCommand) {
    const Bytes power{0x80, 0x03, 0x00, 0x7C}, echo{0x80, 0x01, 0x1E, 0x60};
    const Bytes read4{0x80, 0x08, 0x00, 0x00, 0x00, 0x04, 0x73};
    // The header announces one byte for address 0x40, and the data phase then carries AB as a
    // separate frame.
    const Bytes write_header{0x80, 0x0A, 0x40, 0x00, 0x00, 0x01, 0x34}, write_data{0x80, 0x00, 0xAB, 0xD4};
    const std::string power_pair = "H 80 03 00 7C\nR 80 01 00 7E\n";
    const std::string echo_pair = "H 80 01 1E 60\nR 80 00 1E 61\n";
    const std::string read_pair = "H 80 08 00 00 00 04 73\nR 80 00 A2 13 10 91 29\n";
    const std::string read_silent = "H 80 08 00 00 00 04 73\n";
    // Each row gives the control commands, the host requests that follow and the whole trace
    // expected. The rows run in order on one simulator, so a card inserted by one row stays in for
    // the next.
    const struct {
        const char* name;
        std::vector<std::string> commands;
        std::vector<Bytes> requests;
        std::string frames;
    } cases[] = {
        {"second READ", {"fault silent on READ#2"}, {power, read4, echo, read4, read4},
         power_pair + read_pair + echo_pair + read_silent + read_pair},
        {"lower case, no number: the next one", {"fault cut:1 on echo"}, {power, echo, echo},
         power_pair + "H 80 01 1E 60\nR 80\n" + echo_pair},
        {"two aims count apart", {"fault cut:2 on ECHO#2", "fault silent on POWER#1"}, {echo, power, echo},
         echo_pair + "H 80 03 00 7C\n" + "H 80 01 1E 60\nR 80 00\n"},
        {"data phase", {"card insert 4432", "fault result:0x21 on DATA"}, {power, write_header, write_data},
         power_pair + "H 80 0A 40 00 00 01 34\nR 80 01 00 7E\nH 80 00 AB D4\nR 80 01 21 5D\n"},
        {"with the queue", {"fault badlead on ECHO", "fault cut:3"}, {echo},
         "H 80 01 1E 60\nR 81 00 1E\n"},
    };
    // In the third row the first echo passes because its aim wants the second one. The power
    // request in between goes unanswered and does not count as an echo, and the next echo is cut
    // to 80 00. In the last row both faults shape one reply: 80 00 1E 61 gets the lead 81 and is
    // cut to three bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cmd("fault none");
        cmd("clear");
        // A command that fails ends the test here, since the trace of its row would mean nothing.
        for (const std::string& command : c.commands) ASSERT_EQ(cmd(command), "ok\n") << command;
        for (const Bytes& request : c.requests) host(request);
        EXPECT_EQ(cmd("frames"), c.frames + "ok\n");
        // An aim disappears once it has fired, so a row must leave neither aimed nor queued faults
        // behind.
        EXPECT_EQ(cmd("fault show"), "persistent none\nqueued 0\nok\n");
    }
    // The card took the write only when its data phase was not refused.
    EXPECT_EQ(cmd("mem 0x40 1"), "FF\nok\n");
}

TEST_F(ControlTest, AimedFaultsNeedACommandNameAndANumber) {
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"fault silent on BOGUS#1",
         "err unknown command 'BOGUS' (a name as the trace prints it: READ, DATA, CHECK_CODE ...)\n"},
        {"fault silent on READ#0", "err #N needs a number from 1 to 1000, e.g. READ#2\n"},
        {"fault silent on READ#x", "err #N needs a number from 1 to 1000, e.g. READ#2\n"},
        {"fault silent on READ#1001", "err #N needs a number from 1 to 1000, e.g. READ#2\n"},
        {"fault silent at READ#2", "err usage: fault FAULTS on NAME#N, e.g. fault silent on READ#2\n"},
        {"fault pass on READ", "err an aimed fault needs a fault, not pass\n"},
        {"fault bogus on READ", "err unknown fault kind 'bogus'\n"},
    };
    // The limits are tested on both sides, #0 and #1001, along with a number that is not one.
    for (const auto& c : cases) EXPECT_EQ(cmd(c.command), c.answer) << c.command;
    EXPECT_EQ(cmd("fault silent on CMD_14#2"), "ok\n");
    EXPECT_EQ(cmd("fault cut:1 on READ_SECURITY#3"), "ok\n");
    // The exact match also proves that none of the refused commands above left an aim behind.
    EXPECT_EQ(cmd("fault show"), "persistent none\nqueued 0\naimed CMD_14#2 silent\naimed READ_SECURITY#3 cut:1\nok\n");
    EXPECT_EQ(cmd("fault none"), "ok\n");
    EXPECT_EQ(cmd("fault show"), "persistent none\nqueued 0\nok\n");
}

// Persistent faults at run time: on adds kinds (a kind already on takes the
// new argument), off drops kinds whatever their argument, off all drops
// them all, the command line's too; none leaves them alone.
TEST_F(ControlTest, PersistentFaultsSwitchOnAndOff) {
    const Bytes echo{0x80, 0x01, 0x1E, 0x60};
    std::string error;
    sim.faults().add_persistent(*parse_faults("junk:AA", error));
    auto reply_after = [&](const std::string& command) {
        EXPECT_EQ(cmd(command), "ok\n") << command;
        cmd("clear");
        host(echo);
        const std::string frames = cmd("frames");
        return frames.substr(frames.find('\n') + 1);
    };
    EXPECT_EQ(reply_after("fault on cut:2"), "R AA 80 00\nok\n");
    EXPECT_EQ(reply_after("fault on cut:3,badcheck"), "R AA 80 00 1E\nok\n");
    EXPECT_EQ(cmd("fault show"), "persistent badcheck,cut:3,junk:AA\nqueued 0\nok\n");
    EXPECT_EQ(reply_after("fault off cut"), "R AA 80 00 1E 62\nok\n");
    EXPECT_EQ(reply_after("fault none"), "R AA 80 00 1E 62\nok\n");
    EXPECT_EQ(reply_after("fault off badcheck,junk:AA"), "R 80 00 1E 61\nok\n");
    EXPECT_EQ(reply_after("fault on extra:5,dup"), "R 80 00 1E 61 80 01 05 79 80 00 1E 61\nok\n");
    EXPECT_EQ(cmd("fault show"), "persistent dup,extra:0x05\nqueued 0\nok\n");
    EXPECT_EQ(reply_after("fault off dup"), "R 80 01 05 79 80 00 1E 61\nok\n");
    EXPECT_EQ(reply_after("fault on extra"), "R 80 01 00 7E 80 00 1E 61\nok\n");
    EXPECT_EQ(reply_after("fault off extra"), "R 80 00 1E 61\nok\n");
    EXPECT_EQ(reply_after("fault on silent"), "ok\n");
    EXPECT_EQ(reply_after("fault on delay:0"), "ok\n");  // still silent
    EXPECT_EQ(reply_after("fault off all"), "R 80 00 1E 61\nok\n");
    EXPECT_EQ(cmd("fault show"), "persistent none\nqueued 0\nok\n");

    EXPECT_EQ(cmd("fault on"), "err usage: fault on FAULTS | fault off KINDS | fault off all\n");
    EXPECT_EQ(cmd("fault off cut silent"), "err usage: fault on FAULTS | fault off KINDS | fault off all\n");
    EXPECT_EQ(cmd("fault off bogus"), "err unknown fault kind 'bogus'\n");
    EXPECT_EQ(cmd("fault on pass"), "err fault on needs a fault, not pass\n");
    EXPECT_EQ(cmd("fault on cut:x"), "err cut needs a number from 0 to 1024\n");
}

TEST_F(ControlTest, CardInsertRemoveAndState) {
    // The counter 07 has three bits set, which matches the three attempts left.
    EXPECT_EQ(cmd("card state"),
              "type=4442 power=off selected=auto unlocked=no counter=07 attempts=3 fused=no "
              "beeps=0\nok\n");
    host({0x80, 0x03, 0x00, 0x7C});
    host({0x80, 0x02, 0x2A, 0x53});
    // The 31 characters end just after the selected field. The host sent 2A, and the state prints
    // it in decimal as 42.
    EXPECT_EQ(cmd("card state").substr(0, 31), "type=4442 power=on selected=42 ");
    EXPECT_EQ(cmd("card insert 24c16"), "ok\n");
    // A new card starts unpowered and with the selection back on auto. This type shows no counter
    // or attempts fields.
    EXPECT_EQ(cmd("card state"), "type=24c16 power=off selected=auto unlocked=no fused=no beeps=0\nok\n");
    EXPECT_EQ(cmd("card remove"), "ok\n");
    EXPECT_EQ(cmd("card state"), "type=none power=off selected=auto beeps=0\nok\n");
    EXPECT_EQ(cmd("mem 0 1"), "err no card\n");
}

TEST_F(ControlTest, RawMemoryAccessIgnoresLocksAndHiding) {
    // No host request is sent in this test, so raw access has to work on a card that was never
    // powered on.
    EXPECT_EQ(cmd("mem 0 4"), "A2 13 10 91\nok\n");
    // Hex digits may be in either case and may be split by spaces: this is four bytes, read back
    // below from 32, the same address in decimal.
    EXPECT_EQ(cmd("setmem 0x20 0102 0a0B"), "ok\n");
    EXPECT_EQ(cmd("mem 32 4"), "01 02 0A 0B\nok\n");
    // Decimal 34 is 0x22, the third byte written above. Read as octal it would be 28.
    EXPECT_EQ(cmd("mem 034 2"), "0A 0B\nok\n");  // decimal, not octal
    EXPECT_EQ(cmd("mem 0x 2"), "err bad address\n");
    EXPECT_EQ(cmd("mem -1 2"), "err bad address\n");
    // 250 + 7 is 257, one more than the 256 bytes of this card; 255 + 2 in the next line goes over
    // in the same way.
    EXPECT_EQ(cmd("mem 250 7"), "err span beyond the card\n");
    EXPECT_EQ(cmd("setmem 255 0102"), "err span beyond the card\n");
    EXPECT_EQ(cmd("setmem 0 0G"), "err bad hex\n");
    EXPECT_EQ(cmd("setsm 07 12 34 56"), "ok\n");
    EXPECT_EQ(cmd("sm"), "07 12 34 56\nok\n");  // the code as stored, though locked
    EXPECT_EQ(cmd("setsm 0712"), "err need 4 security bytes\n");
    EXPECT_EQ(cmd("setpm 0" + std::string(31, '1')), "ok\n");
    EXPECT_EQ(cmd("pm"), "0" + std::string(31, '1') + "\nok\n");
    EXPECT_EQ(cmd("setpm 01"), "err need 32 bits of 0/1\n");
    cmd("card insert 24c02");
    EXPECT_EQ(cmd("sm"), "err card has no security memory\n");
    EXPECT_EQ(cmd("pm"), "err card has no protection memory\n");
}

TEST_F(ControlTest, LinesMaySplitAndEndInCrLf) {
    std::string reply;
    // Without a line end nothing may be answered yet; the piece has to be kept for the next call.
    control.receive("pi", 2, now, reply);
    EXPECT_EQ(reply, "");
    control.receive("ng\r\nmem 0 1\n\n", 12, now, reply);
    // The two pieces join to "ping" with the CR dropped, and one call answers both lines in order.
    EXPECT_EQ(reply, "ok\nA2\nok\n");
}

TEST_F(ControlTest, SaveAndLoadMoveACardThroughAFile) {
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char dir_template[] = "/tmp/sim_control_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/c.img";
    cmd("setmem 100 C0FFEE");
    EXPECT_EQ(cmd("save " + path), "ok\n");
    // A card of another type goes in first, so the load must restore the type as well as the
    // memory.
    cmd("card insert 24c02");
    EXPECT_EQ(cmd("load " + path), "ok\n");
    EXPECT_EQ(cmd("mem 100 3"), "C0 FF EE\nok\n");
    EXPECT_EQ(cmd("card state").substr(0, 9), "type=4442");
    // Compares only the 16 characters of the fixed wording, not what follows it.
    EXPECT_EQ(cmd("load " + path + ".missing").substr(0, 16), "err cannot read ");
    // The file goes first, as rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir_template);
}

// Every model keeps its stored state through an image.
TEST(Image, RoundTripForEveryCardType) {
    for (const std::string& type : card_type_names()) {
        SCOPED_TRACE(type);
        auto card = make_card(type);
        Bytes& mem = card->memory();
        // The cast keeps the low eight bits: index 36 gives 255, index 37 gives 262 and so 6. As 7
        // is odd, no value repeats within 256 bytes, so bytes stored at a shifted place would
        // show.
        for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i * 7 + 3);
        std::string bits = card->protection_bits();
        // An empty string means that the type has no protection memory; empty security bytes below
        // mean the same for security memory.
        if (!bits.empty()) {
            bits[1] = '0';
            ASSERT_TRUE(card->set_protection_bits(bits));
        }
        Bytes sm = card->security();
        if (!sm.empty()) {
            sm.back() = 0x5A;
            ASSERT_TRUE(card->set_security(sm));
        }
        // Called for every type, although an image of a 4442 may not carry a fused line. That is
        // why the copy is compared with the card's own fused() below and not with true.
        card->set_fused(true);
        const std::string text = format_image(*card);
        std::string error;
        auto copy = parse_image(text, error);
        ASSERT_TRUE(copy) << error;
        EXPECT_EQ(copy->type_name(), type);
        EXPECT_EQ(copy->memory(), card->memory());
        EXPECT_EQ(copy->protection_bits(), card->protection_bits());
        EXPECT_EQ(copy->security(), card->security());
        EXPECT_EQ(copy->fused(), card->fused());
    }
}

TEST(Image, MissingLinesKeepFreshValues) {
    std::string error;
    auto card = parse_image("tavrix-sim image 1\n# a comment\ntype 4442\nmem 0010 0102\n", error);
    ASSERT_TRUE(card) << error;
    EXPECT_EQ(card->memory()[0], 0xA2);
    // Addresses in an image are hex without a prefix: 0010 is byte 16, whereas the mem command
    // would take it as ten.
    EXPECT_EQ(card->memory()[0x10], 0x01);
    // With no sm line the security bytes stay those of a fresh 4442.
    EXPECT_EQ(card->security(), (Bytes{0x07, 0xFF, 0xFF, 0xFF}));
}

TEST(Image, MalformedImagesAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Line numbers count from 1 and include the header line. The 24c01a row writes two bytes at
    // 007F, the last address of its 128, so the second falls outside. A missing type is noticed
    // only at the end and so names no line.
    const Case cases[] = {
        {"type 4442\n", "not a card image"},
        {"tavrix-sim image 1\nmem 0000 00\n", "line 2: type must come first"},
        {"tavrix-sim image 1\ntype 9999\n", "line 2: unknown card type '9999'"},
        {"tavrix-sim image 1\ntype 24c01a\nmem 007F 0000\n", "line 3: bad mem line"},
        {"tavrix-sim image 1\ntype 4442\nsm 07FF\n", "line 3: bad security bytes"},
        {"tavrix-sim image 1\ntype 4442\npm 0101\n", "line 3: bad protection bits"},
        {"tavrix-sim image 1\ntype 4442\nfused 1\n", "line 3: this card has no fuse"},
        {"tavrix-sim image 1\ntype 4442\ncolour red\n", "line 3: unknown key 'colour'"},
        {"tavrix-sim image 1\n", "no type line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse_image(c.text, error));
        // Only the start has to match, so a message may go on with more detail.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

}  // namespace
}  // namespace tavrix::sim
