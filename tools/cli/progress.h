// A progress bar on stderr for transfers that take more than a moment, with
// the rate and the time left; off when stderr is not a terminal. The bar's
// text and when to draw it are worked out from the times they are given, so
// that tests feed them times instead of waiting.
#ifndef TAVRIX_CLI_PROGRESS_H
#define TAVRIX_CLI_PROGRESS_H

#include <stdint.h>

#include <chrono>
#include <optional>
#include <string>

namespace tavrix::cli {

// "reading [###############...............] 1024/2048 bytes  50%  120 B/s, 9 s left"
// at elapsed_ms since the transfer began; the rate and time left once a
// byte has moved.
std::string progress_text(const std::string& label, uint32_t done, uint32_t total, uint32_t elapsed_ms);

// The rate so far and the time left at that rate, rounded up to a whole
// second; none until a byte has moved and time has passed.
struct TransferPace {
    uint64_t bytes_per_second;
    uint32_t seconds_left;
};
std::optional<TransferPace> transfer_pace(uint32_t done, uint32_t total, uint32_t elapsed_ms);

// "9 s", "2 min 05 s".
std::string duration_text(uint32_t seconds);

// When to draw: not before the transfer has run QUIET_START_MS, so that a
// short one shows nothing; then at every update.
class ProgressMeter {
public:
    static constexpr uint32_t QUIET_START_MS = 300;

    ProgressMeter(std::string label, uint32_t total) : label_(std::move(label)), total_(total) {}
    // The line to draw now, or "" for none.
    std::string update(uint32_t done, uint32_t elapsed_ms);
    bool drawn() const { return drawn_; }

private:
    std::string label_;
    uint32_t total_;
    bool drawn_ = false;
};

class Progress {
public:
    Progress(std::string label, uint32_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(uint32_t done);

private:
    ProgressMeter meter_;
    bool enabled_;
    size_t drawn_length_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tavrix::cli

#endif
