// The simulator's line on a pseudo-terminal: the master is watched, read
// and written; the slave stays open in the simulator, so no host ever
// leaves it.
#include <unistd.h>

#include "line_io.h"
#include "pty.h"
#include "served_line.h"

namespace tavrix::sim {

namespace {

class PtyLine : public ServedLine {
public:
    void watch(std::vector<Watch>& watches, bool output_waiting) const override {
        watches.push_back({pty.master(), output_waiting});
    }
    LineNews serve(const Watch* mine, std::string& input) override {
        if (mine[0].readable) {
            char buffer[4096];
            const ssize_t n = read(pty.master(), buffer, sizeof buffer);
            if (n > 0) input.append(buffer, static_cast<size_t>(n));
        }
        return {};
    }
    void flush(std::string& output) override { flush_pending(pty.master(), output); }
    std::string name() const override { return pty.slave_path(); }
    std::string description() const override { return pty.slave_path() + " (" + link + ")"; }

    Pty pty;
    std::string link;
};

}  // namespace

std::unique_ptr<ServedLine> open_pty_line(const std::string& link, bool exclusive, std::string& error) {
    auto line = std::make_unique<PtyLine>();
    if (!line->pty.open(link, exclusive, error)) return nullptr;
    line->link = link;
    return line;
}

}  // namespace tavrix::sim
