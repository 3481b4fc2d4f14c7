// A progress bar on stderr for transfers that take more than a moment; off
// when stderr is not a terminal.
#ifndef TAVRIX_CLI_PROGRESS_H
#define TAVRIX_CLI_PROGRESS_H

#include <stdint.h>

#include <chrono>
#include <string>

namespace tavrix::cli {

class Progress {
public:
    Progress(std::string label, uint32_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(uint32_t done);

private:
    void draw(uint32_t done);

    std::string label_;
    uint32_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace tavrix::cli

#endif
