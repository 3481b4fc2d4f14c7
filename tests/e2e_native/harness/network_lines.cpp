// The lines a test reader is reached by.
#include "network_lines.h"

#include <stdlib.h>

#include "reader.h"

namespace e2e {

namespace {

std::string port_variable(int index) { return "TAVRIX_COM" + std::to_string(index + 1); }

}  // namespace

void LineFixture::TearDown() {
    LibraryTest::TearDown();
    ser2net_.reset();
    if (slot_) unsetenv(port_variable(slot_->index()).c_str());
}

void LineFixture::start_reader_on(Line line, const SimOptions& given) {
    SimOptions options = given;
    options.listen = line == Line::tcp;
    start_reader(options);
    switch (line) {
        case Line::pty: endpoint_.clear(); break;
        case Line::tcp: endpoint_ = "tcp://" + reader().listen_address(); break;
        case Line::ser2net_raw:
        case Line::ser2net_rfc2217:
            ser2net_ = std::make_unique<Ser2net>(port_path(slot().index()), scratch_dir_);
            endpoint_ = line == Line::ser2net_raw ? ser2net_->raw_endpoint() : ser2net_->rfc2217_endpoint();
            break;
    }
    if (!endpoint_.empty()) setenv(port_variable(slot().index()).c_str(), endpoint_.c_str(), 1);
}

}  // namespace e2e
