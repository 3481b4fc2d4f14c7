#include "frame_feed.h"

#include <cstdio>

#include "results.h"
#include "tavrix_frame_text.h"

namespace tavrix::console {

namespace {

constexpr size_t READ_CHUNK = 64 * 1024;

std::string text_of(const std::string& line, tavrix::TextSpan span) { return line.substr(span.start, span.length); }

const char* kind_name(tavrix::LogLineKind kind) {
    switch (kind) {
    case tavrix::LOG_LINE_CALL: return "call";
    case tavrix::LOG_LINE_FRAME: return "frame";
    default: return "note";
    }
}

}  // namespace

FeedLine read_log_line(const std::string& raw) {
    std::string text = raw;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    tavrix::LogLine parsed;
    const tavrix::LogLineKind kind =
        tavrix::parse_log_line(text.data(), static_cast<uint32_t>(text.size()), &parsed);
    FeedLine line;
    line.kind = kind_name(kind);
    line.text = text_of(text, parsed.event);
    if (kind == tavrix::LOG_LINE_CALL) {
        const std::string name = text_of(text, parsed.call_name);
        line.words = tavrix::cli::describe_call_result(name, parsed.result);
        line.call = true;
        line.ok = tavrix::cli::call_succeeded(name, parsed.result);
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
        lines.push_back({{"seq", line.seq},
                         {"kind", line.kind},
                         {"text", line.text},
                         {"words", line.words},
                         {"ok", line.call ? nlohmann::json(line.ok) : nlohmann::json(nullptr)}});
    }
    return {{"lines", lines}, {"last", next_seq_ - 1}};
}

}  // namespace tavrix::console
