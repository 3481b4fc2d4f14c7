// libtavrix.so's frame log (TAVRIX_LOG) against the simulated reader: a read,
// a failed reply, a presented code, and frames that read as the simulator's
// trace reads them.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "harness/library_fixture.h"

using namespace e2e;

namespace {

// A log line without its head (milliseconds, process id, thread id), or a
// trace line without its time: what both write from the direction on.
std::string from_direction(const std::string& line) {
    // A line with neither direction, such as a call's own line, gives an empty string.
    for (const char* direction : {"host->reader ", "reader->host "}) {
        const size_t at = line.find(direction);
        if (at != std::string::npos) return line.substr(at);
    }
    return "";
}

// Matches the end of a line, since its head differs from run to run. The length test comes first
// because the unsigned subtraction would wrap on a shorter line.
bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0;
    });
}

}  // namespace

class FrameLogTest : public LibraryTest {
protected:
    void SetUp() override {
        // The base goes first: it sets the scratch folder that scratch() needs.
        LibraryTest::SetUp();
        log_ = scratch("host.log");
        // The scratch folder outlives a run, so an old log is removed lest its lines satisfy a
        // check.
        unlink(log_.c_str());
        setenv("TAVRIX_LOG", log_.c_str(), 1);
        // A value inherited from the shell would show the codes that the tests expect to be
        // hidden.
        unsetenv("TAVRIX_LOG_SECRETS");
    }
    void TearDown() override {
        // The base closes the port while the log is still configured; the variables are then
        // cleared so that a later test in this process does not inherit them.
        LibraryTest::TearDown();
        unsetenv("TAVRIX_LOG");
        unsetenv("TAVRIX_LOG_SECRETS");
    }
    std::vector<std::string> log_lines() { return lines_of(file_text(log_)); }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void open_reader() {
        ASSERT_EQ(init_com(slot().index()), RC_OK);
        ASSERT_EQ(power_on(), RC_OK);
        ASSERT_EQ(sele_card(42), RC_OK);
    }
    std::string log_;
};

TEST_F(FrameLogTest, AReadShowsItsCallAndFramesAsTheSimulatorTracesThem) {
    const std::string trace = scratch("reader.trace");
    SimOptions options;
    options.extra = {"--trace-file", trace};
    start_reader(options);
    open_reader();
    unsigned char data[32];
    ASSERT_EQ(rd_str(0, 0, 32, data), RC_OK);
    reader().control("ping");  // the trace has the read by now

    const std::vector<std::string> lines = log_lines();
    EXPECT_TRUE(has_line(lines, "  rd_str(zone 0, addr 0x0000, len 32) = 0")) << file_text(log_);
    EXPECT_TRUE(has_line(lines, "host->reader READ             check ok   zone 0 address 0x0000 count 32 | "
                                "80 08 00 00 00 20 57"))
        << file_text(log_);
    // Compares only the start of the reply, up to its first four data bytes, and leaves the rest
    // of the 32 open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return from_direction(line).rfind("reader->host data reply       check ok   32 bytes | 80 00 A2 13 10 91",
                                          0) == 0;
    })) << file_text(log_);

    // Every request the simulator traced is in the log, column for column.
    std::vector<std::string> logged;
    // Cutting the heads off makes log and trace lines equal as whole strings, so a plain find
    // compares every column.
    for (const std::string& line : lines) logged.push_back(from_direction(line));
    int requests = 0;
    for (const std::string& traced : lines_of(file_text(trace))) {
        const std::string columns = from_direction(traced);
        // Replies in the trace are skipped; only requests are looked up in the log.
        if (columns.rfind("host->reader", 0) != 0) continue;
        ++requests;
        EXPECT_NE(std::find(logged.begin(), logged.end(), columns), logged.end()) << columns;
    }
    // The count also proves that the loop compared something: an empty trace would otherwise pass.
    EXPECT_EQ(requests, 3);  // power, select, read
}

TEST_F(FrameLogTest, AFailedReplyShowsItsFaultOrItsDeadline) {
    start_reader();
    open_reader();
    unsigned char data[8];
    // The fault spoils the reply to the read that follows. That read returns RC_VERIFY, which the
    // log shows as 10; the silent one returns RC_LINK, shown as 4.
    reader().control("fault badcheck");
    EXPECT_EQ(rd_str(0, 0, 8, data), RC_VERIFY);
    reader().control("fault silent");
    // Address 8 instead of 0 gives this call a log line of its own, distinct from the first
    // read's.
    EXPECT_EQ(rd_str(0, 8, 8, data), RC_LINK);
    const std::vector<std::string> lines = log_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return from_direction(line).rfind("reader->host data reply       check BAD  8 bytes | 80 00 ", 0) == 0;
    })) << file_text(log_);
    EXPECT_TRUE(has_line(lines, "  rd_str(zone 0, addr 0x0000, len 8) = 10"));
    EXPECT_TRUE(has_line(lines, "  -- no reply within 1000 ms")) << file_text(log_);
    EXPECT_TRUE(has_line(lines, "  rd_str(zone 0, addr 0x0008, len 8) = 4"));
}

TEST_F(FrameLogTest, APresentedCodeIsStarsUnlessSecretsAreShown) {
    const struct {
        bool shown;
        const char* data_frame;
        const char* call;
    } cases[] = {
        {false, "3 bytes for CHECK_CODE | 80 00 ** ** ** **", "  chk_sc(zone 0, len 3, code ** ** **) = 0"},
        {true, "3 bytes for CHECK_CODE | 80 00 A1 B2 C3 69", "  chk_sc(zone 0, len 3, code A1 B2 C3) = 0"},
    };
    start_reader();
    // Gives the card the code A1 B2 C3 that both cases present, so chk_sc succeeds in each.
    reader().control("setsm 07A1B2C3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? "shown" : "hidden");
        // Another file: the next open starts a new log in it.
        log_ = scratch(c.shown ? "shown.log" : "hidden.log");
        unlink(log_.c_str());
        setenv("TAVRIX_LOG", log_.c_str(), 1);
        if (c.shown) setenv("TAVRIX_LOG_SECRETS", "1", 1);
        open_reader();
        EXPECT_EQ(chk_sc(0, 3, "A1B2C3"), RC_OK);
        // Closing ends this case's session, so the next case's init_com is a new open and picks up
        // the new path.
        EXPECT_EQ(close_com(), RC_OK);
        const std::vector<std::string> lines = log_lines();
        EXPECT_TRUE(has_line(lines, c.data_frame)) << file_text(log_);
        EXPECT_TRUE(has_line(lines, c.call)) << file_text(log_);
        // Searches the whole log, not just the two lines above: the plain code must be absent
        // exactly when it is hidden.
        EXPECT_EQ(file_text(log_).find("A1 B2 C3") == std::string::npos, !c.shown) << file_text(log_);
    }
}

// A card read whole after its code was presented: the code and keys reach
// the host's buffer and stay out of the log, the counter beside them in it.
TEST_F(FrameLogTest, AWholeCardReadLeavesNoCodeOrKeyInTheLog) {
    const struct {
        const char* card;
        int32_t card_type;
        std::vector<std::string> setmem;  // secrets stored, after counters where they have one
        std::function<int32_t()> present;
        int32_t size;
        std::function<int32_t(unsigned char*)> read;
        std::vector<std::pair<int32_t, std::string>> secrets;  // address, bytes as the log would show them
        const char* counter_shown;                             // the counter and the first hidden bytes
        const char* call;
    } cards[] = {
        {"4428", CARD_4428, {"setmem 1021 FFA1B2"}, [] { return csc_4428(TAVRIX_DEVICE_HANDLE, 2, "A1B2"); }, 1024,
         [](unsigned char* b) { return srd_4428(TAVRIX_DEVICE_HANDLE, 0, 1024, b); }, {{1022, "A1 B2"}},
         " FF ** ** **\n", "  srd_4428(offset 0, len 1024) = 0"},
        {"102", CARD_102, {"setmem 10 C1D2", "setmem 86 A1B2C3D4E5F6", "setmem 156 B1C2D3E4"},
         [] { return csc_102(TAVRIX_DEVICE_HANDLE, 2, "C1D2"); }, 196,
         [](unsigned char* b) { return srd_102(TAVRIX_DEVICE_HANDLE, 0, 0, 196, b); },
         {{10, "C1 D2"}, {86, "A1 B2 C3 D4 E5 F6"}, {156, "B1 C2 D3 E4"}}, " ** ** FF FF ** **", "  srd_102(offset 0, len 196) = 0"},
    };
    for (const auto& c : cards) {
        SCOPED_TRACE(c.card);
        log_ = scratch(std::string("whole-") + c.card + ".log");
        unlink(log_.c_str());
        setenv("TAVRIX_LOG", log_.c_str(), 1);
        SimOptions options;
        options.card = c.card;
        reader_.reset();  // the last card's reader leaves the port first
        start_reader(options);
        for (const std::string& command : c.setmem) reader().control(command);
        ASSERT_EQ(init_com(slot().index()), RC_OK);
        ASSERT_EQ(power_on(), RC_OK);
        ASSERT_EQ(sele_card(c.card_type), RC_OK);
        ASSERT_EQ(c.present(), RC_OK);
        std::vector<unsigned char> memory(static_cast<size_t>(c.size));
        ASSERT_EQ(c.read(memory.data()), RC_OK);
        ASSERT_EQ(close_com(), RC_OK);
        const std::string log = file_text(log_);
        for (const auto& [address, bytes] : c.secrets) {
            char first[3];
            std::snprintf(first, sizeof first, "%02X", memory[static_cast<size_t>(address)]);
            EXPECT_EQ(bytes.substr(0, 2), first) << "the read brought the secret at " << address;
            EXPECT_EQ(log.find(bytes), std::string::npos) << log;
        }
        EXPECT_NE(log.find(c.counter_shown), std::string::npos) << log;
        EXPECT_TRUE(has_line(log_lines(), c.call)) << log;
    }
}

TEST_F(FrameLogTest, ALogThatCannotBeOpenedChangesNoCall) {
    start_reader();
    // Nothing creates the folder "missing", so the log file in it cannot be opened.
    setenv("TAVRIX_LOG", (scratch("missing") + "/host.log").c_str(), 1);
    open_reader();
    unsigned char data[4];
    EXPECT_EQ(rd_str(0, 0, 4, data), RC_OK);
    // The return code alone would not show that the data came through, so the bytes are compared
    // too.
    EXPECT_EQ(std::vector<unsigned char>(data, data + 4), (std::vector<unsigned char>{0xA2, 0x13, 0x10, 0x91}));
}

TEST_F(FrameLogTest, ALogFileDeletedBetweenOpensIsMadeAfresh) {
    start_reader();
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    ASSERT_EQ(close_com(), RC_OK);
    // The file is removed while the port is closed, so whatever is read below was written after
    // the second open.
    unlink(log_.c_str());
    ASSERT_EQ(init_com(slot().index()), RC_OK);
    EXPECT_EQ(hand_shake(), RC_OK);
    const std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(has_line(lines, "  hand_shake() = 0")) << file_text(log_);
}
