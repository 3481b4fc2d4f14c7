#include "progress.h"

#include <cstdio>

#include "system.h"

namespace tavrix::cli {

namespace {
constexpr int BAR_WIDTH = 30;
}  // namespace

std::string duration_text(uint32_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%u min %02u s", seconds / 60, seconds % 60);
    return text;
}

std::optional<TransferPace> transfer_pace(uint32_t done, uint32_t total, uint32_t elapsed_ms) {
    if (done > total) done = total;
    if (done == 0 || elapsed_ms == 0) return std::nullopt;
    const uint64_t rate = static_cast<uint64_t>(done) * 1000 / elapsed_ms;  // bytes per second
    const uint64_t left_ms = static_cast<uint64_t>(total - done) * elapsed_ms / done;
    return TransferPace{rate, static_cast<uint32_t>((left_ms + 999) / 1000)};
}

std::string progress_text(const std::string& label, uint32_t done, uint32_t total, uint32_t elapsed_ms) {
    if (total == 0) return label;
    if (done > total) done = total;
    const int filled = static_cast<int>(static_cast<uint64_t>(done) * BAR_WIDTH / total);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    char text[160];
    std::snprintf(text, sizeof text, "%s [%s] %u/%u bytes %3u%%", label.c_str(), bar.c_str(), done, total,
                  static_cast<unsigned>(static_cast<uint64_t>(done) * 100 / total));
    std::string line = text;
    const std::optional<TransferPace> pace = transfer_pace(done, total, elapsed_ms);
    if (!pace) return line;
    line += "  " + std::to_string(pace->bytes_per_second) + " B/s, " + duration_text(pace->seconds_left) + " left";
    return line;
}

std::string ProgressMeter::update(uint32_t done, uint32_t elapsed_ms) {
    if (total_ == 0 || (!drawn_ && elapsed_ms < QUIET_START_MS)) return "";
    drawn_ = true;
    return progress_text(label_, done, total_, elapsed_ms);
}

Progress::Progress(std::string label, uint32_t total)
    : meter_(std::move(label), total), enabled_(stderr_is_terminal()), start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (meter_.drawn()) std::fputc('\n', stderr);
}

void Progress::update(uint32_t done) {
    // Returning before the meter is asked keeps drawn() false, so the destructor adds no line
    // break to redirected output.
    if (!enabled_) return;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const std::string line =
        meter_.update(done, static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    if (line.empty()) return;
    // Blanks over what a longer line before left.
    const size_t blanks = drawn_length_ > line.size() ? drawn_length_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%s", line.c_str(), std::string(blanks, ' ').c_str());
    std::fflush(stderr);
    drawn_length_ = line.size();
}

}  // namespace tavrix::cli
