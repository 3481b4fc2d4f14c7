#include "fuzz_port.h"

#include <cstdio>
#include <cstdlib>

#include "tavrix.h"
#include "tavrix_protocol.h"

namespace fuzz {

void open_line() {
    fake::reset();
    line().now = 0xFFFFF000;
    line().abort_on_unknown_handle = true;
    // The frame log is on for every input, so that its lines are built from
    // whatever the reader sends.
    line().settings[tavrix::LOG_VARIABLE] = "fuzz.log";
    if (init_com(0) != RC_OK) fail("init_com on the fuzz line");
}

Bytes frame(uint8_t second, const Bytes& data) {
    Bytes f{tavrix::FRAME_LEAD, second};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(tavrix::frame_check_byte(f.data(), f.size()));
    return f;
}

void check_link_recovers() {
    line().settle();
    line().reader = [](const Bytes& request) {
        if (request.size() == 4) line().send(data_reply({request[2]}), 3, 1);
    };
    if (chkcom(0x5C) != RC_OK) fail("an exchange after the call was not answered correctly");
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
