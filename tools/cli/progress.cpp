#include "progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define tavrix_isatty _isatty
#define tavrix_fileno _fileno
#else
#include <unistd.h>
#define tavrix_isatty isatty
#define tavrix_fileno fileno
#endif

namespace tavrix::cli {

namespace {
// A transfer shorter than this shows no bar at all.
constexpr std::chrono::milliseconds QUIET_START{300};
constexpr int BAR_WIDTH = 30;
}  // namespace

Progress::Progress(std::string label, uint32_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(tavrix_isatty(tavrix_fileno(stderr)) != 0),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (drawn_) std::fputc('\n', stderr);
}

void Progress::update(uint32_t done) {
    if (!enabled_ || total_ == 0) return;
    if (!drawn_ && std::chrono::steady_clock::now() - start_ < QUIET_START) return;
    draw(done);
}

void Progress::draw(uint32_t done) {
    const int filled = static_cast<int>(static_cast<uint64_t>(done) * BAR_WIDTH / total_);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    std::fprintf(stderr, "\r%s [%s] %u/%u bytes %3u%%", label_.c_str(), bar.c_str(), done, total_,
                 static_cast<unsigned>(static_cast<uint64_t>(done) * 100 / total_));
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace tavrix::cli
