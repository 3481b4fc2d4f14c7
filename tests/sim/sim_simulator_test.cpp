// The simulator on a fake clock: reply timing, faults, recording, images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "card_factory.h"
#include "image.h"
#include "simulator.h"
#include "tavrix_protocol.h"

namespace tavrix::sim {
namespace {

// Drives a simulated card reader through request bytes with hand-set timestamps and checks the
// bytes it answers, when they fall due, the frames it records, the trace it prints and the card
// image it saves. No real time passes: a test passes a moment to the fixture's helpers, which feed
// bytes in, move the simulator to that moment and take what is due. Times given to one simulator
// must therefore not go backwards. Faults queued before a request alter its reply. The trace
// stream belongs to the fixture and outlives each simulator made in a test.
constexpr Micros MS = MICROS_PER_MS;
// The bytes of a frame add up to 0xFF modulo 256, the last one making up the difference: 0x80 +
// 0x01 + 0x1E = 0x9F, and 0x9F + 0x60 = 0xFF. Any frame added here needs the same sum, unless a
// bad check is what is being tested.
const Bytes ECHO_1E{0x80, 0x01, 0x1E, 0x60};
const Bytes ECHO_REPLY{0x80, 0x00, 0x1E, 0x61};
const Bytes POWER_ON{0x80, 0x03, 0x00, 0x7C};

class SimulatorTest : public ::testing::Test {
protected:
    // Replaces any earlier simulator, so queued faults, card state and recorded frames start
    // afresh. The trace text is not cleared; a test that calls this in a loop and reads the trace
    // must empty it first.
    void make(SimulatorOptions options = {}, const std::string& card = "4442") {
        sim = std::make_unique<Simulator>(make_card(card), options, Tracer(&trace));
    }
    // Advancing to the same moment lets a request that is already complete be handled at once. The
    // reply stays in the simulator until output or take_output fetches it.
    void send(const Bytes& bytes, Micros now) {
        sim->receive(bytes.data(), bytes.size(), now);
        sim->advance(now);
    }
    // Returns only what has fallen due since the last call and removes it, so successive calls
    // give successive parts of a reply.
    Bytes output(Micros now) {
        sim->advance(now);
        return sim->take_output(now);
    }
    // Sends a request at now and collects everything up to a second later.
    Bytes exchange(const Bytes& request, Micros now = 0) {
        // The clock ends a second after now, so the next exchange on the same simulator has to
        // start later than that; the tests space theirs by 2000 ms.
        send(request, now);
        return output(now + 1000 * MS);
    }
    // One call makes one entry, used up by one request; faults joined by commas act together on
    // that request. A text that does not parse fails the test, but the assertion returns only from
    // this helper.
    void queue(const std::string& faults_text) {
        std::string error;
        auto faults = parse_faults(faults_text, error);
        ASSERT_TRUE(faults) << error;
        sim->faults().queue(*faults);
    }

    // Declared before sim, and so destroyed after it, because the simulator's tracer holds a
    // pointer to this stream.
    std::ostringstream trace;
    std::unique_ptr<Simulator> sim;
};

TEST_F(SimulatorTest, ReplyIsDueAtOnceWithoutPacing) {
    make();
    send(ECHO_1E, 5 * MS);
    // A reply that is due but not yet fetched still counts as a deadline; once it is taken there
    // is nothing left to wait for.
    EXPECT_EQ(sim->next_deadline(), 5 * MS);
    EXPECT_EQ(sim->take_output(5 * MS), ECHO_REPLY);
    EXPECT_FALSE(sim->next_deadline());
}

TEST_F(SimulatorTest, ReaderDelayHoldsTheReply) {
    make({false, 30, ""});
    send(ECHO_1E, 0);
    // One microsecond before the 30 ms are over nothing may come out, which pins the delay
    // exactly.
    EXPECT_TRUE(output(30 * MS - 1).empty());
    EXPECT_EQ(output(30 * MS), ECHO_REPLY);
}

// Paced, the request's four bytes take four byte times to come in, and each
// reply byte one more.
TEST_F(SimulatorTest, PacingHoldsBothDirectionsToTheBaudRate) {
    make({true, 0, ""});
    send(ECHO_1E, 0);
    EXPECT_TRUE(output(4 * BYTE_TIME_US - 1).empty());
    // The request is complete at byte time 4, but the first reply byte itself needs one more, so
    // it is due at 5 and the last of the four at 8.
    EXPECT_TRUE(output(5 * BYTE_TIME_US - 1).empty());
    EXPECT_EQ(output(5 * BYTE_TIME_US), Bytes{0x80});
    EXPECT_EQ(output(7 * BYTE_TIME_US), (Bytes{0x00, 0x1E}));
    EXPECT_EQ(output(8 * BYTE_TIME_US), Bytes{0x61});
}

TEST_F(SimulatorTest, FaultKindsShapeTheReply) {
    struct Case {
        const char* faults_text;
        Bytes sent;
    };
    const Case cases[] = {
        {"silent", {}},
        {"badcheck", {0x80, 0x00, 0x1E, 0x62}},
        {"badlead", {0x81, 0x00, 0x1E, 0x61}},
        {"status2", {0x80, 0x02, 0x1E, 0x5F}},
        {"cut:2", {0x80, 0x00}},
        {"cut:9", ECHO_REPLY},
        {"junk:FF00", {0xFF, 0x00, 0x80, 0x00, 0x1E, 0x61}},
        {"result:5", {0x80, 0x01, 0x05, 0x79}},
        {"result:0x21,badcheck", {0x80, 0x01, 0x21, 0x5E}},
        // A whole frame ahead stays whole whatever happens to the reply.
        {"extra", {0x80, 0x01, 0x00, 0x7E, 0x80, 0x00, 0x1E, 0x61}},
        {"extra:0x21", {0x80, 0x01, 0x21, 0x5D, 0x80, 0x00, 0x1E, 0x61}},
        {"extra,badcheck", {0x80, 0x01, 0x00, 0x7E, 0x80, 0x00, 0x1E, 0x62}},
        {"extra,cut:2", {0x80, 0x01, 0x00, 0x7E, 0x80, 0x00}},
        {"extra,junk:FF", {0x80, 0x01, 0x00, 0x7E, 0xFF, 0x80, 0x00, 0x1E, 0x61}},
        {"extra,silent", {}},
        {"dup", ECHO_REPLY},  // no reply before it to repeat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults_text);
        make();
        queue(c.faults_text);
        EXPECT_EQ(exchange(ECHO_1E), c.sent);
    }
}

// dup sends the reply the reader built for the request before, as it was
// built: whole even when a fault spoiled or swallowed it, or the forced one.
TEST_F(SimulatorTest, DupRepeatsTheReplyBuiltLastAheadOfTheNext) {
    const Bytes POWER_REPLY{0x80, 0x01, 0x00, 0x7E};
    auto then = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* power_faults;
        const char* echo_faults;
        Bytes echo_sent;
    } cases[] = {
        {"pass", "dup", then(POWER_REPLY, ECHO_REPLY)},
        {"silent", "dup", then(POWER_REPLY, ECHO_REPLY)},
        {"badcheck,cut:1", "dup", then(POWER_REPLY, ECHO_REPLY)},
        {"result:0x21", "dup", then({0x80, 0x01, 0x21, 0x5D}, ECHO_REPLY)},
        {"pass", "dup,extra:5", then(then(POWER_REPLY, {0x80, 0x01, 0x05, 0x79}), ECHO_REPLY)},
        {"pass", "dup,cut:1", then(POWER_REPLY, {0x80})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.power_faults) + " then " + c.echo_faults);
        make();
        queue(c.power_faults);
        queue(c.echo_faults);
        exchange(POWER_ON);
        EXPECT_EQ(exchange(ECHO_1E, 2000 * MS), c.echo_sent);
    }
}

// The frame ahead leaves first, so a delay holds it and a gap spreads it
// like the reply behind it.
TEST_F(SimulatorTest, FramesAheadKeepTheReplysTiming) {
    make();
    queue("extra,delay:100,gap:10");
    send(ECHO_1E, 0);
    EXPECT_TRUE(output(100 * MS - 1).empty());
    EXPECT_EQ(output(100 * MS), Bytes{0x80});
    EXPECT_EQ(output(130 * MS), (Bytes{0x01, 0x00, 0x7E}));
    EXPECT_EQ(output(170 * MS), ECHO_REPLY);
}

TEST_F(SimulatorTest, DelayAndGapFaultsSpaceTheBytes) {
    make();
    queue("delay:100,gap:10");
    send(ECHO_1E, 0);
    EXPECT_TRUE(output(100 * MS - 1).empty());
    EXPECT_EQ(output(100 * MS), Bytes{0x80});
    EXPECT_TRUE(output(110 * MS - 1).empty());
    // The gap counts from byte to byte: after the first at 100 ms the others are due at 110, 120
    // and 130 ms, so this one call collects three.
    EXPECT_EQ(output(130 * MS), (Bytes{0x00, 0x1E, 0x61}));
}

TEST_F(SimulatorTest, ForcedResultKeepsTheCommandFromRunning) {
    make();
    queue("result:0");
    // The reply reads as a success, so only the reader's power state can tell that the command was
    // skipped.
    EXPECT_EQ(exchange(POWER_ON), (Bytes{0x80, 0x01, 0x00, 0x7E}));
    EXPECT_FALSE(sim->reader().powered());
}

TEST_F(SimulatorTest, LostReplyStillRunsTheCommand) {
    make();
    queue("silent");
    EXPECT_TRUE(exchange(POWER_ON).empty());
    EXPECT_TRUE(sim->reader().powered());
}

TEST_F(SimulatorTest, OneShotFaultsAreUsedInOrderPersistentOnesEveryTime) {
    make();
    std::string error;
    // Persistent faults are combined with the one-shot entry of a request, not replaced by it: the
    // first reply has both the junk byte and the bad lead. The third finds the queue empty and
    // gets the junk alone.
    sim->faults().add_persistent(*parse_faults("junk:AA", error));
    queue("badlead");
    queue("cut:1");
    EXPECT_EQ(exchange(ECHO_1E, 0), (Bytes{0xAA, 0x81, 0x00, 0x1E, 0x61}));
    EXPECT_EQ(exchange(ECHO_1E, 2000 * MS), (Bytes{0xAA, 0x80}));
    EXPECT_EQ(exchange(ECHO_1E, 4000 * MS), (Bytes{0xAA, 0x80, 0x00, 0x1E, 0x61}));
}

TEST_F(SimulatorTest, RandomFaultsFollowTheSeed) {
    // Each run starts with a new simulator, so the sequence of faults depends on percent and seed
    // alone and two runs can be compared reply by reply.
    auto run = [this](unsigned percent, uint32_t seed) {
        make();
        sim->faults().set_random(percent, seed);
        std::vector<Bytes> replies;
        for (int i = 0; i < 40; ++i) replies.push_back(exchange(ECHO_1E, i * 2000 * MS));
        return replies;
    };
    const auto first = run(50, 7);
    EXPECT_EQ(run(50, 7), first);
    const auto clean = run(0, 7);
    for (const Bytes& reply : clean) EXPECT_EQ(reply, ECHO_REPLY);
    size_t faulted = 0;
    // The comparison adds 1 for each altered reply. Faults that change only the timing go
    // uncounted, hence a lower bound of half the 40 replies instead of an exact number.
    for (const Bytes& reply : run(100, 3)) faulted += reply != ECHO_REPLY;
    // Delays and gaps leave the bytes as they were; every other kind changes them.
    EXPECT_GE(faulted, 20u);
}

TEST_F(SimulatorTest, FramesAreRecordedInLineOrder) {
    make();
    queue("delay:50");
    // Neither byte is a lead, so they are recorded as junk and do not use up the queued delay. Had
    // they done so, the echo reply would be recorded before the power request.
    send({0x11, 0x22}, 0);
    send(ECHO_1E, 1 * MS);
    send(POWER_ON, 2 * MS);  // comes in while the echo reply waits
    // Called only to move the clock past the 50 ms delay; the bytes returned are not needed.
    output(100 * MS);
    const std::vector<std::pair<char, Bytes>> expected = {
        {'J', {0x11, 0x22}}, {'H', ECHO_1E},   {'H', POWER_ON},
        {'R', ECHO_REPLY},   {'R', {0x80, 0x01, 0x00, 0x7E}},
    };
    ASSERT_EQ(sim->frames().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sim->frames()[i].direction, expected[i].first);
        EXPECT_EQ(sim->frames()[i].bytes, expected[i].second);
    }
}

// As a reader does, the simulator answers strictly in order: a request that
// comes while a reply is held back (delay) or spread out (gap) is answered
// only once that reply is on the line in full, whatever its own faults.
TEST_F(SimulatorTest, ARequestDuringAHeldReplyIsAnsweredAfterIt) {
    const Bytes POWER_REPLY{0x80, 0x01, 0x00, 0x7E};
    using Line = std::vector<std::pair<Micros, Bytes>>;  // ms, bytes due then
    // Joins two replies that fall due in the same millisecond, since the loop below sees them as
    // one block of bytes.
    auto then = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        const char* echo_faults;
        const char* power_faults;
        Micros power_at_ms;  // the echo request comes at 0
        Line line;
    };
    // A delay counts from its own request's arrival: sent at 10 with delay:150, the power reply
    // comes at 160, not at 250. If that moment passes while the echo reply is still going out, it
    // waits: sent at 1 with delay:20 it could go at 21, but follows the last echo byte at 130. The
    // entry "pass" changes nothing.
    const Case cases[] = {
        {"delayed reply", "delay:100", "pass", 10, {{100, then(ECHO_REPLY, POWER_REPLY)}}},
        {"request mid-gap", "gap:30", "pass", 10,
         {{0, {0x80}}, {30, {0x00}}, {60, {0x1E}}, {90, then({0x61}, POWER_REPLY)}}},
        {"own shorter delay", "delay:100,gap:10", "delay:20", 1,
         {{100, {0x80}}, {110, {0x00}}, {120, {0x1E}}, {130, then({0x61}, POWER_REPLY)}}},
        {"own gap after", "delay:50", "gap:10", 5,
         {{50, then(ECHO_REPLY, {0x80})}, {60, {0x01}}, {70, {0x00}}, {80, {0x7E}}}},
        {"cut reply", "cut:2,delay:50", "pass", 5, {{50, then({0x80, 0x00}, POWER_REPLY)}}},
        {"own longer delay", "delay:100", "delay:150", 10, {{100, ECHO_REPLY}, {160, POWER_REPLY}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        queue(c.echo_faults);
        queue(c.power_faults);
        send(ECHO_1E, 0);
        Line line;
        // Stepping one millisecond at a time gives each block the moment it fell due; a larger
        // step would merge bytes that belong to different times.
        for (Micros ms = 0; ms <= 400; ++ms) {
            if (ms == c.power_at_ms) send(POWER_ON, ms * MS);
            const Bytes due = output(ms * MS);
            if (!due.empty()) line.emplace_back(ms, due);
        }
        EXPECT_EQ(line, c.line);
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> all;
    for (std::string l; std::getline(lines, l);) all.push_back(l);
    return all;
}

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST_F(SimulatorTest, TraceShowsDirectionNameCheckAndDecodedBlock) {
    make();
    exchange(POWER_ON);
    // The address goes low byte first: 0x10, 0x01 is 0x0110. The zone 0x00 and the count 0x20, 32
    // bytes, follow.
    exchange({0x80, 0x08, 0x10, 0x01, 0x00, 0x20, 0x46}, 2000 * MS);
    queue("badcheck");
    exchange(ECHO_1E, 4000 * MS);
    const std::vector<std::string> all = lines_of(trace.str());
    // Each exchange leaves a request line and a reply line, so request N is at index 2N - 2 and
    // its reply at 2N - 1.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(has(all[0], "#1      host->reader POWER")) << all[0];
    EXPECT_TRUE(has(all[0], "| 80 03 00 7C")) << all[0];
    EXPECT_TRUE(has(all[1], "#1      reader->host result 0x00")) << all[1];
    EXPECT_TRUE(has(all[2], "#2      host->reader READ")) << all[2];
    EXPECT_TRUE(has(all[2], "zone 0 address 0x0110 count 32")) << all[2];
    EXPECT_EQ(all[2].substr(0, 11), "  2000.000 ") << all[2];
    // 0x110 lies beyond a 4442's memory: the refusal is spelt out.
    EXPECT_TRUE(has(all[3], "#2      reader->host result 0x54")) << all[3];
    EXPECT_TRUE(has(all[3], "span beyond the zone")) << all[3];
    EXPECT_TRUE(has(all[5], "#3      reader->host")) << all[5];
    EXPECT_TRUE(has(all[5], "check BAD")) << all[5];
    EXPECT_TRUE(has(all[5], "[fault badcheck]")) << all[5];
}

// Requests that come while a reply is held back are numbered on; each reply
// still carries the number of the request it answers.
TEST_F(SimulatorTest, TraceTiesEachReplyToItsRequestWhenRepliesWait) {
    make();
    queue("delay:100");
    send(ECHO_1E, 0);
    send(POWER_ON, 10 * MS);
    output(200 * MS);
    const std::vector<std::string> all = lines_of(trace.str());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(has(all[0], "#1      host->reader ECHO")) << all[0];
    EXPECT_TRUE(has(all[1], "#2      host->reader POWER")) << all[1];
    EXPECT_TRUE(has(all[2], "#1      reader->host data reply")) << all[2];
    EXPECT_TRUE(has(all[2], "[fault delay:100]")) << all[2];
    EXPECT_TRUE(has(all[3], "#2      reader->host result 0x00")) << all[3];
}

// A cut reply says how many of its bytes went out (junk in front not
// counted); a swallowed one leaves a note with its request's number.
TEST_F(SimulatorTest, TraceShowsTheBytesACutReplySent) {
    const Bytes READ_32{0x80, 0x08, 0x00, 0x00, 0x00, 0x20, 0x57};
    const struct {
        const char* faults_text;
        Bytes request;
        std::string reply_line;
    } cases[] = {
        {"cut:5", READ_32, "reader->host data reply       cut        5 of 35 bytes sent [fault cut:5] | 80 00 A2 13 10"},
        {"cut:2", POWER_ON, "reader->host result 0x00      cut        2 of 4 bytes sent [fault cut:2] | 80 01"},
        {"cut:1,junk:FF", ECHO_1E, "reader->host data reply       cut        1 of 4 bytes sent [fault cut:1,junk:FF] | FF 80"},
        {"cut:4", ECHO_1E, "reader->host data reply       check ok   1 bytes [fault cut:4] | 80 00 1E 61"},
        // The check is of the reply behind the frames ahead.
        {"extra:0x21,cut:1", ECHO_1E,
         "reader->host data reply       cut        1 of 4 bytes sent [fault extra:0x21,cut:1] | 80 01 21 5D 80"},
        {"dup", ECHO_1E, "reader->host data reply       check ok   1 bytes [fault dup] | 80 01 00 7E 80 00 1E 61"},
        {"silent", ECHO_1E, "-- no reply [fault silent]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults_text);
        trace.str("");
        make();
        exchange(POWER_ON);
        queue(c.faults_text);
        exchange(c.request, 2000 * MS);
        const std::vector<std::string> all = lines_of(trace.str());
        ASSERT_EQ(all.size(), 4u);
        EXPECT_TRUE(has(all[3], "#2      " + c.reply_line)) << all[3];
    }
}

TEST(Trace, HeaderNamesTheTimeUnitAndTheColumns) {
    std::ostringstream out;
    Tracer(&out).header("tavrix-sim 1.0.0, reader");
    const std::vector<std::string> all = lines_of(out.str());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "-- tavrix-sim 1.0.0, reader");
    EXPECT_EQ(all[1], "-- time: milliseconds since start, at a frame's last byte; #N: request N and the reply to it");
    EXPECT_EQ(all[2], "-- columns: time, #N, direction, command or reply, check, meaning, | bytes in hex");
}

// The wall clock is the origin given plus the time since start, in local
// time (here UTC), to the millisecond.
TEST(Trace, WallClockStartsEveryLineWhenAsked) {
    const char* old_tz = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    constexpr int64_t NOON_2026_12_24_US = 1798113600LL * 1000000;  // 2026-12-24 12:00:00 UTC
    std::ostringstream out;
    // The origin lies 999 ms after noon, so a small offset carries into the next second: 0.999 s +
    // 1.5 ms = 1.0005 s, printed as 12:00:01.000 with the rest cut off.
    Tracer tracer(&out, NOON_2026_12_24_US + 999000);
    tracer.header("t");
    tracer.note(1500, "one and a half ms after start");
    tracer.note(61 * 1000 * MS, "a minute later", 7);
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The time zone is restored before the assertions below, because a failing ASSERT leaves the
    // test at once and later tests would run in UTC.
    tzset();
    const std::vector<std::string> all = lines_of(out.str());
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], "-- time: local date and time (UTC+0000), then milliseconds since start, at a frame's "
                      "last byte; #N: request N and the reply to it");
    EXPECT_EQ(all[3], "2026-12-24 12:00:01.000      1.500         -- one and a half ms after start");
    EXPECT_EQ(all[4], "2026-12-24 12:01:01.999  61000.000 #7      -- a minute later");
}

TEST_F(SimulatorTest, ImageFollowsEveryChangeOfTheCard) {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char dir_template[] = "/tmp/sim_image_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/card.img";
    make({false, 0, path});
    exchange(POWER_ON);
    std::ifstream none(path);
    EXPECT_FALSE(none.good());  // nothing changed yet
    // A wrong code costs an attempt: that is a change.
    exchange({0x80, 0x0B, 0x00, 0x00, 0x00, 0x03, 0x71}, 2000 * MS);
    // The code check takes two frames: the header above announces three bytes, and this one
    // carries the code 01 02 03. It leaves the counter at 0x03, which the image must hold when
    // loaded into a new card.
    exchange({0x80, 0x00, 0x01, 0x02, 0x03, 0x79}, 4000 * MS);
    std::string error;
    auto card = load_image(path, error);
    ASSERT_TRUE(card) << error;
    EXPECT_EQ(card->security()[0], 0x03);
    // The image goes first, as rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir_template);
}

}  // namespace
}  // namespace tavrix::sim
