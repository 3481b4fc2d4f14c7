// The frames panel's lines from the frame log's file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "frame_feed.h"

using namespace tavrix::console;

TEST(LogLine, CallsGetTheirResultInTheToolsWordsAndFramesStayAsTheyAre) {
    struct Case {
        const char* line;
        const char* kind;
        const char* text;
        // Only call lines get words, and these depend on the call as well as the number: 100 from
        // inquire is success, while 87 from chk_sc is a refusal shown as 0x57.
        const char* words;
    };
    // The time, pid and tid are cut off together with two separating spaces. Further spaces are
    // indentation and stay: four before rd_str leave two. A trailing carriage return goes, and a
    // line without the prefix stays whole as a note, even if it ends in "= 3".
    const Case cases[] = {
        {"      12 ms  pid 100  tid 101    rd_str(zone 0, addr 0x0000, len 32) = 0", "call",
         "  rd_str(zone 0, addr 0x0000, len 32) = 0", "success"},
        {"       3 ms  pid 1  tid 1  chk_sc(zone 0, len 3, code ******) = 87", "call",
         "chk_sc(zone 0, len 3, code ******) = 87", "the reader refused the command: result byte 0x57"},
        {"       3 ms  pid 1  tid 1  inquire(0) = 100", "call", "inquire(0) = 100", "success"},
        {"       3 ms  pid 1  tid 1  hand_shake() = 4", "call", "hand_shake() = 4",
         "no answer from the reader within 1 s, or a reply that broke off or was malformed (code 4)"},
        {"       3 ms  pid 1  tid 1  host->reader READ             check ok   zone 0 address 0x0000 count 32 | "
         "80 08 00 00 00 20 57",
         "frame", "host->reader READ             check ok   zone 0 address 0x0000 count 32 | 80 08 00 00 00 20 57",
         ""},
        {"       3 ms  pid 1  tid 1  reader->host result 0x00       check ok   | 80 01 00 7E\r", "frame",
         "reader->host result 0x00       check ok   | 80 01 00 7E", ""},
        {"       0 ms  pid 1  tid 1  -- log opened", "note", "-- log opened", ""},
        {"a line of some other form = 3", "note", "a line of some other form = 3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const FeedLine line = read_log_line(c.line);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.words, c.words);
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
    FrameFeed feed(path_);
    // The second line breaks off inside "sele_card". The first poll must hold it back, and the
    // next append completes it.
    append("   1 ms  pid 1  tid 1  power_on() = 0\n   2 ms  pid 1  tid 1  sele_c");
    feed.poll();
    EXPECT_EQ(texts(feed), std::vector<std::string>{"power_on() = 0"});
    append("ard(42) = 0\n");
    feed.poll();
    // A poll without new text must not repeat lines already taken.
    feed.poll();  // nothing new
    EXPECT_EQ(texts(feed), (std::vector<std::string>{"power_on() = 0", "sele_card(42) = 0"}));
}

TEST_F(FeedTest, ConsoleLinesTakeTheirPlaceInOrderAndLinesAfterCountOn) {
    FrameFeed feed(path_);
    feed.add_console_line("-- read_card (operation 1) begins");
    append("   1 ms  pid 1  tid 1  power_on() = 0\n");
    // Polling between the two console lines fixes the order, since a file line takes its place
    // when it is polled, not when it is written.
    feed.poll();
    feed.add_console_line("-- read_card (operation 1) done");
    const nlohmann::json all = feed.lines_after(0, 100);
    ASSERT_EQ(all["lines"].size(), 3u);
    EXPECT_EQ(all["lines"][0]["kind"], "console");
    EXPECT_EQ(all["lines"][1]["kind"], "call");
    EXPECT_EQ(all["last"], 3);
    // Numbers start at 1 and the given number itself is excluded, so asking after 2 yields only
    // the third line.
    EXPECT_EQ(texts(feed, 2), std::vector<std::string>{"-- read_card (operation 1) done"});
    // The second argument caps the answer: two of the three lines come back.
    EXPECT_EQ(feed.lines_after(0, 2)["lines"].size(), 2u);
}

TEST_F(FeedTest, AFileMadeAfreshIsReadFromItsStart) {
    FrameFeed feed(path_);
    append("   1 ms  pid 1  tid 1  power_on() = 0\n   2 ms  pid 1  tid 1  power_off() = 0\n");
    feed.poll();
    // The temporary stream is destroyed at the end of this statement, so the new content is
    // written out before the poll. It is shorter than what was already read, so the old read
    // position lies past its end.
    std::ofstream(path_, std::ios::trunc) << "   1 ms  pid 2  tid 2  hand_shake() = 0\n";
    feed.poll();
    // Numbering goes on across the new file: the old lines keep 1 and 2, and the new one is 3.
    EXPECT_EQ(texts(feed, 2), std::vector<std::string>{"hand_shake() = 0"});
}

TEST_F(FeedTest, AMissingFileGivesNoLines) {
    // Nothing creates this path, so the poll has to get by without a file and without throwing.
    FrameFeed feed(path_ + ".none");
    feed.poll();
    EXPECT_TRUE(feed.lines_after(0, 100)["lines"].empty());
}
