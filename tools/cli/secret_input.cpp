/*
 * Fills in secrets given as "-" from standard input, one line for each in list order, so piped
 * input must hold its lines in that same order.
 */
#include "secret_input.h"

#include <cstdio>
#include <iostream>

#include "results.h"
#include "system.h"

namespace tavrix::cli {

namespace {

std::string read_line(const std::string& name) {
    const bool terminal = stdin_is_terminal();
    std::string line;
    bool got = false;
    if (terminal) {
        std::fprintf(stderr, "%s: ", name.c_str());
        std::fflush(stderr);
        // Echo stays off to the end of this block. The Enter typed is not echoed either, hence the
        // line break written below.
        EchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
        std::fputc('\n', stderr);
    } else {
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!got) bad_input(name + ": standard input ended before it was given");
    // Input with Windows line ends leaves a carriage return that is not part of the secret.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

void read_secrets_from_input(const std::vector<std::pair<std::string*, std::string>>& secrets) {
    for (const auto& [value, name] : secrets) {
        if (*value == "-") *value = read_line(name);
    }
}

}  // namespace tavrix::cli
