// The frames panel's lines from the frame log's file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frame_feed.h"
#include "results.h"
#include "tavrix.h"
#include "tavrix_frame_text.h"
#include "tavrix_protocol.h"

using namespace tavrix::console;

namespace {

// The frame log the library writes for calls on a port whose device does
// not open (no reader needed): its notes and call lines, heads included.
class LibraryLog {
public:
    LibraryLog() {
        char pattern[] = "/tmp/tavrix-feed-log-XXXXXX";
        const int fd = mkstemp(pattern);
        close(fd);
        path_ = pattern;
        setenv(tavrix::LOG_VARIABLE, path_.c_str(), 1);
        setenv(COM1_VARIABLE.c_str(), "/nonexistent/tavrix-feed-tty", 1);
    }
    ~LibraryLog() {
        unsetenv(tavrix::LOG_VARIABLE);
        unsetenv(COM1_VARIABLE.c_str());
        std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::vector<std::string> lines() const {
        std::ifstream in(path_, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    const std::string COM1_VARIABLE = std::string(tavrix::PORT_VARIABLE_PREFIX) + "1";
    std::string path_;
};

// The calls logged: init_com's open fails, the others find no open port,
// srd_ver succeeds without one.
void make_calls() {
    init_com(0);
    inquire(0);
    chk_sc(0, 3, "123456");
    unsigned char data[4];
    rd_str(0, 0, 4, data);
    unsigned char version[8];
    srd_ver(0, sizeof version, version);
    close_com();
}

// A line as the library's log writes a frame, after the head of a line it
// wrote: the frame text's own writers, as the frame log calls them.
std::string logged_frame(const std::string& head, const char* direction, const char* label, const char* check,
                         const char* details, const std::vector<uint8_t>& bytes) {
    char chars[4096];
    tavrix::TextBuffer text = tavrix::text_buffer(chars, sizeof chars);
    tavrix::add_frame_line(&text, direction, label, check, details, bytes.data(),
                           static_cast<uint32_t>(bytes.size()));
    return head + std::string(chars, text.length);
}

// Where the head of a logged line ends.
size_t head_length(const std::string& line) {
    const size_t tid = line.find("  tid ");
    return line.find("  ", tid + 6) + 2;
}

}  // namespace

TEST(LogLine, TheLibrarysCallsGetTheirResultInTheToolsWordsAndItsNotesStayNotes) {
    LibraryLog log;
    make_calls();
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 6u);
    std::vector<std::string> calls;
    for (const std::string& raw : lines) {
        SCOPED_TRACE(raw);
        const FeedLine line = read_log_line(raw + "\r");
        const std::string event = raw.substr(head_length(raw));
        EXPECT_EQ(line.text, event);  // the head and the line break left out
        if (event.rfind("-- ", 0) == 0) {
            EXPECT_EQ(line.kind, "note");
            EXPECT_EQ(line.words, "");
            continue;
        }
        EXPECT_EQ(line.kind, "call");
        const std::string name = event.substr(0, event.find('('));
        calls.push_back(name);
        const int32_t result = std::stoi(event.substr(event.rfind(" = ") + 3));
        EXPECT_EQ(line.words, tavrix::cli::describe_call_result(name, result));
        // No reader: every call but the version's finds the port closed.
        EXPECT_EQ(line.words, name == "srd_ver" ? "success" : tavrix::cli::describe_result(RC_LINK));
        EXPECT_TRUE(line.call);
        EXPECT_EQ(line.ok, name == "srd_ver");  // what the panel marks, as a field
    }
    for (const char* call : {"init_com", "inquire", "chk_sc", "rd_str", "srd_ver", "close_com"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    }
}

TEST(LogLine, FramesStayAsTheLibraryWroteThem) {
    LibraryLog log;
    make_calls();
    const std::string logged = log.lines().at(0);
    const std::string head = logged.substr(0, head_length(logged));
    const std::vector<uint8_t> read = {0x80, 0x08, 0x00, 0x00, 0x00, 0x20, 0x57};
    const std::vector<uint8_t> result = {0x80, 0x01, 0x00, 0x7E};
    const std::vector<uint8_t> stop = {0x80, 0x03, '|', '=', ' ', '1', 0x00};
    const std::string frames[] = {
        logged_frame(head, tavrix::HOST_TO_READER, "READ", "check ok", "zone 0 address 0x0000 count 32", read),
        logged_frame(head, tavrix::READER_TO_HOST, "result 0x00", "check ok", "", result),
        logged_frame(head, tavrix::READER_TO_HOST, "junk", "", "3 bytes discarded before the reply", {1, 2, 3}),
        logged_frame(head, tavrix::HOST_TO_READER, "STOP", "check BAD", "\"|= 1\"", stop),
    };
    for (const std::string& frame : frames) {
        SCOPED_TRACE(frame);
        const FeedLine line = read_log_line(frame);
        EXPECT_EQ(line.kind, "frame");
        EXPECT_EQ(line.text, frame.substr(head.size()));
        EXPECT_EQ(line.words, "");
    }
}

// Gives each test an empty temporary file of its own to play the frame log.
class FeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkstemp puts the real name over the X's in place. It also
        // creates and opens the file; the descriptor is closed because the tests write by path.
        char pattern[] = "/tmp/tavrix-feed-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    // The stream closes on return, so the text is in the file before the next poll looks. Binary
    // mode keeps the bytes as given.
    void append(const std::string& text) {
        std::ofstream out(path_, std::ios::app | std::ios::binary);
        out << text;
    }
    std::vector<std::string> texts(const FrameFeed& feed, uint64_t after = 0) {
        std::vector<std::string> texts;
        // Kept in a named variable because the loop below refers into it; looping over a subscript
        // of the returned temporary could leave a dangling reference.
        const nlohmann::json answer = feed.lines_after(after, 100);
        for (const auto& line : answer["lines"]) texts.push_back(line["text"]);
        return texts;
    }
    std::string path_;
};

TEST_F(FeedTest, ALineIsTakenOnlyOnceItIsWhole) {
    LibraryLog log;
    make_calls();
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    const std::string first = lines[0].substr(head_length(lines[0]));
    const std::string second = lines[1].substr(head_length(lines[1]));
    const size_t half = lines[1].size() / 2;
    FrameFeed feed(path_);
    append(lines[0] + "\n" + lines[1].substr(0, half));
    feed.poll();
    EXPECT_EQ(texts(feed), std::vector<std::string>{first});
    append(lines[1].substr(half) + "\n");
    feed.poll();
    feed.poll();  // nothing new
    EXPECT_EQ(texts(feed), (std::vector<std::string>{first, second}));
}

TEST_F(FeedTest, ConsoleLinesTakeTheirPlaceInOrderAndLinesAfterCountOn) {
    LibraryLog log;
    make_calls();
    const std::vector<std::string> lines = log.lines();
    const auto call = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("init_com(") != std::string::npos; });
    ASSERT_NE(call, lines.end());
    FrameFeed feed(path_);
    feed.add_console_line("-- read_card (operation 1) begins");
    append(*call + "\n");
    feed.poll();
    feed.add_console_line("-- read_card (operation 1) done");
    const nlohmann::json all = feed.lines_after(0, 100);
    ASSERT_EQ(all["lines"].size(), 3u);
    EXPECT_EQ(all["lines"][0]["kind"], "console");
    EXPECT_EQ(all["lines"][1]["kind"], "call");
    EXPECT_EQ(all["last"], 3);
    EXPECT_EQ(texts(feed, 2), std::vector<std::string>{"-- read_card (operation 1) done"});
    EXPECT_EQ(feed.lines_after(0, 2)["lines"].size(), 2u);
}

TEST_F(FeedTest, AFileMadeAfreshIsReadFromItsStart) {
    LibraryLog log;
    make_calls();
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    FrameFeed feed(path_);
    append(lines[0] + "\n" + lines[1] + "\n");
    feed.poll();
    std::ofstream(path_, std::ios::trunc) << lines[2] << "\n";
    feed.poll();
    EXPECT_EQ(texts(feed, 2), std::vector<std::string>{lines[2].substr(head_length(lines[2]))});
}

TEST_F(FeedTest, AMissingFileGivesNoLines) {
    // Nothing creates this path, so the poll has to get by without a file and without throwing.
    FrameFeed feed(path_ + ".none");
    feed.poll();
    EXPECT_TRUE(feed.lines_after(0, 100)["lines"].empty());
}
