/*
 * Follows the library's growing log file and keeps its latest lines, numbered, for the page.
 * poll() reads from offset_, gathers bytes in partial_ until a newline comes, and passes whole
 * lines through read_log_line to add(). The console's own lines enter by the same add(), so one
 * numbering orders both. One mutex guards the lines and the reading position, since several
 * threads may poll.
 */
#include "frame_feed.h"

#include <cstdio>
#include <regex>

#include "results.h"

namespace tavrix::console {

namespace {

constexpr size_t READ_CHUNK = 64 * 1024;

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "   12 ms  pid 34  tid 56  rest": the rest, or the whole line when it has
// no such head.
std::string without_head(const std::string& line) {
    // Takes exactly two blanks after the thread id; any deeper indentation stays in the text.
    static const std::regex head(R"(^\s*\d+ ms\s+pid \d+\s+tid \d+\s\s)");
    std::smatch match;
    if (std::regex_search(line, match, head)) return match.suffix().str();
    return line;
}

}  // namespace

FeedLine read_log_line(const std::string& raw) {
    FeedLine line;
    std::string text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    line.text = without_head(text);
    // The result must end the line: "Name(1, 2) = -3" is a call, but with a word after the number
    // it is a note. Ten digits at most keep std::stoll within its range.
    static const std::regex call(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\(.*\) = (-?\d{1,10})$)");
    std::smatch match;
    if (starts_with(line.text, "host->reader") || starts_with(line.text, "reader->host")) {
        line.kind = "frame";
    } else if (std::regex_match(line.text, match, call)) {
        line.kind = "call";
        line.words = tavrix::cli::describe_call_result(match[1].str(),
                                                        static_cast<int32_t>(std::stoll(match[2].str())));
    } else {
        line.kind = "note";
    }
    return line;
}

void FrameFeed::poll() {
    // Binary mode keeps offset_ a true byte count; a carriage return left at a line's end is
    // removed by read_log_line.
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) return;  // not made yet: the library makes it at its first open
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // A file shorter than what was already read must be new: with offset_ at 500 and a size of
        // 120, reading restarts at 0 and the old half line is dropped.
        if (size >= 0 && static_cast<uint64_t>(size) < offset_) {  // made afresh
            offset_ = 0;
            partial_.clear();
        }
    }
    if (std::fseek(file, static_cast<long>(offset_), SEEK_SET) == 0) {
        char chunk[READ_CHUNK];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            offset_ += got;
            partial_.append(chunk, got);
            size_t end;
            while ((end = partial_.find('\n')) != std::string::npos) {
                add(read_log_line(partial_.substr(0, end)));
                partial_.erase(0, end + 1);
            }
        }
    }
    std::fclose(file);
}

void FrameFeed::add_console_line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    FeedLine line;
    line.kind = "console";
    line.text = text;
    add(std::move(line));
}

// Under the lock.
void FrameFeed::add(FeedLine line) {
    // Numbers are not reused when old lines are dropped, so a reader can ask for what follows the
    // last one it saw.
    line.seq = next_seq_++;
    lines_.push_back(std::move(line));
    while (lines_.size() > KEPT) lines_.pop_front();
}

nlohmann::json FrameFeed::lines_after(uint64_t seq, size_t limit) const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json lines = nlohmann::json::array();
    for (const FeedLine& line : lines_) {
        if (line.seq <= seq) continue;
        if (lines.size() >= limit) break;
        lines.push_back({{"seq", line.seq}, {"kind", line.kind}, {"text", line.text}, {"words", line.words}});
    }
    return {{"lines", lines}, {"last", next_seq_ - 1}};
}

}  // namespace tavrix::console
