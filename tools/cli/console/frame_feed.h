// The frames panel's lines: the library's frame log (TAVRIX_LOG), read from
// its file as it grows, each call's result also in words; and the console's
// own lines that mark where an operation began and how it ended.
#ifndef TAVRIX_CONSOLE_FRAME_FEED_H
#define TAVRIX_CONSOLE_FRAME_FEED_H

#include <stdint.h>

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace tavrix::console {

struct FeedLine {
    uint64_t seq = 0;
    std::string kind;   // "call", "frame", "note" (the log's other lines), "console"
    std::string text;   // the log line without its head, or the console's words
    std::string words;  // a call's result in words; else empty
    bool call = false;  // a call's line: ok says whether it succeeded
    bool ok = false;
};

// Reads one log line by the frame text's own reading (parse_log_line in
// tavrix_frame_text.h). The head (milliseconds, process and thread id) is
// left out; a line of none of the log's forms is a note.
FeedLine read_log_line(const std::string& line);

class FrameFeed {
public:
    static constexpr size_t KEPT = 4000;

    explicit FrameFeed(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // Takes in what the file gained since the last look; a whole line at a
    // time, so that a line written in two pieces is read once it is whole.
    void poll();
    void add_console_line(const std::string& text);
    // The lines after seq (0: all that are kept), at most limit of them.
    nlohmann::json lines_after(uint64_t seq, size_t limit) const;

private:
    void add(FeedLine line);

    std::string path_;
    mutable std::mutex mutex_;
    std::deque<FeedLine> lines_;
    uint64_t next_seq_ = 1;
    uint64_t offset_ = 0;
    std::string partial_;
};

}  // namespace tavrix::console

#endif
