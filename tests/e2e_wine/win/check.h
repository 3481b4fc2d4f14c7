// A small check framework for the Windows e2e programs: one printed line per
// check, a closing "N passed, N failed" line.
#ifndef TAVRIX_E2E_CHECK_H
#define TAVRIX_E2E_CHECK_H

#include <cstdint>
#include <string>

namespace e2e {

class Checks {
public:
    // Records one check; `detail` explains a failure.
    bool expect(bool condition, const std::string& name, const std::string& detail = "");
    bool expect_eq(int64_t actual, int64_t expected, const std::string& name);
    bool expect_eq(const std::string& actual, const std::string& expected, const std::string& name);
    bool expect_between(int64_t actual, int64_t low, int64_t high, const std::string& name);
    // A scenario that cannot go on (e.g. a control port that does not open).
    void fail(const std::string& name, const std::string& detail);
    void note(const std::string& text);

    void set_group(const std::string& group) { group_ = group; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    void print_summary() const;

private:
    std::string group_;
    int passed_ = 0;
    int failed_ = 0;
};

std::string hex_of(int64_t value);

}  // namespace e2e

#endif
