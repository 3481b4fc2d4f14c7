// Library tests on each way of reaching the reader (reader_lines.h). A test
// on a line names its port by the port variable, so that
// init_com(slot().index()) opens the same reader on every line.
#ifndef TAVRIX_E2E_NATIVE_NETWORK_LINES_H
#define TAVRIX_E2E_NATIVE_NETWORK_LINES_H

#include <memory>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "processes.h"
#include "reader_lines.h"

namespace e2e {

// A library test whose reader is reached by a line of its choice.
class LineFixture : public LibraryTest {
protected:
    void TearDown() override;
    // Starts the reader for the line and points the slot's port variable at
    // it (or leaves it unset on the pty).
    void start_reader_on(Line line, const SimOptions& options = {});
    // What the port variable holds ("" on the pty).
    std::string endpoint_;
    std::unique_ptr<Ser2net> ser2net_;
};

// A library test on one line, named by the test's parameter.
class LineTest : public LineFixture, public ::testing::WithParamInterface<Line> {
protected:
    void start_reader_on_line(const SimOptions& options = {}) { start_reader_on(GetParam(), options); }
};

}  // namespace e2e

#endif
