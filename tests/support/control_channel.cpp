/*
 * Turns the control client's answers into plain values and its failures into exceptions. control()
 * is the one path to the line; control_line() and requests() pick their results out of the lines
 * it returns, so its exceptions pass through them too.
 */
#include "control_channel.h"

#include <stdexcept>

namespace e2e {

namespace {

constexpr int CONTROL_TIMEOUT_MS = 10000;

}  // namespace

ControlChannel::ControlChannel(const std::string& path) {
    if (!client_.open(path)) throw std::runtime_error("cannot open " + path);
}

std::vector<std::string> ControlChannel::control(const std::string& command) {
    control::Answer answer = client_.command(command, CONTROL_TIMEOUT_MS);
    if (!answer.ok) throw std::runtime_error(command + ": " + answer.error);
    return answer.lines;
}

std::string ControlChannel::control_line(const std::string& command) {
    const std::vector<std::string> lines = control(command);
    return lines.empty() ? "" : lines.front();
}

std::vector<std::string> ControlChannel::requests() {
    std::vector<std::string> frames;
    // "H A213" gives "A213"; lines with another prefix are left out.
    for (const std::string& line : control("frames"))
        if (line.rfind("H ", 0) == 0) frames.push_back(line.substr(2));
    return frames;
}

}  // namespace e2e
