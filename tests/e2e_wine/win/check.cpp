/*
 * Counts and prints the results of checks. The comparing methods and fail all end in expect, the
 * one place where the counters change, so the summary agrees with the printed lines. Notes are
 * printed but not counted.
 */
#include "check.h"

#include <cstdio>

namespace e2e {

bool Checks::expect(bool condition, const std::string& name, const std::string& detail) {
    if (condition) {
        ++passed_;
        std::printf("ok   %s: %s\n", group_.c_str(), name.c_str());
    } else {
        ++failed_;
        std::printf("FAIL %s: %s%s%s\n", group_.c_str(), name.c_str(), detail.empty() ? "" : " -- ",
                    detail.c_str());
    }
    // Flushed after each check, so the lines so far are not lost in a buffer if a later call
    // brings the program down.
    std::fflush(stdout);
    return condition;
}

bool Checks::expect_eq(int64_t actual, int64_t expected, const std::string& name) {
    return expect(actual == expected, name,
                  "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

bool Checks::expect_eq(const std::string& actual, const std::string& expected,
                       const std::string& name) {
    return expect(actual == expected, name, "got [" + actual + "], expected [" + expected + "]");
}

bool Checks::expect_between(int64_t actual, int64_t low, int64_t high, const std::string& name) {
    return expect(actual >= low && actual <= high, name,
                  "got " + std::to_string(actual) + ", expected " + std::to_string(low) + ".." +
                      std::to_string(high));
}

void Checks::fail(const std::string& name, const std::string& detail) {
    expect(false, name, detail);
}

void Checks::note(const std::string& text) {
    std::printf("#    %s: %s\n", group_.c_str(), text.c_str());
    std::fflush(stdout);
}

void Checks::print_summary() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
}

std::string hex_of(int64_t value) {
    // "0x", 16 digits and the closing NUL take 19 characters at most. A negative value prints as
    // its 64-bit two's complement, so -1 gives 0xFFFFFFFFFFFFFFFF.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace e2e
