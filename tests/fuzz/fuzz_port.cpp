#include "fuzz_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/frame_log.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tavrix.h"
#include "tavrix_protocol.h"

namespace fuzz {

namespace {
Line the_line;
port_handle const OPEN_HANDLE = reinterpret_cast<port_handle>(0x40);
// The frame log is on for every input, so that its lines are built from
// whatever the reader sends; they go nowhere.
log_sink const LOG_SINK = reinterpret_cast<log_sink>(0x44);
}  // namespace

Line& line() { return the_line; }

void Line::send(const Bytes& bytes, uint32_t delay, uint32_t gap) {
    uint32_t at = now + delay;
    // Bytes leave the reader in order: none overtakes one already queued.
    if (!input.empty() && static_cast<int32_t>(at - input.back().first) < 0) at = input.back().first;
    for (uint8_t b : bytes) {
        input.emplace_back(at, b);
        at += gap;
    }
}

void Line::settle() {
    if (!input.empty() && static_cast<int32_t>(input.back().first - now) > 0) now = input.back().first;
}

void open_line() {
    the_line = Line();
    forget_log_state();
    forget_line_state();
    forget_port_state();
    if (init_com(0) != RC_OK) fail("init_com on the fuzz line");
}

Bytes frame(uint8_t second, const Bytes& data) {
    Bytes f{tavrix::FRAME_LEAD, second};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(tavrix::frame_check_byte(f.data(), f.size()));
    return f;
}

void check_link_recovers() {
    the_line.settle();
    the_line.reader = [](const Bytes& request) {
        if (request.size() == 4) the_line.send(data_reply({request[2]}), 3, 1);
    };
    if (chkcom(0x5C) != RC_OK) fail("an exchange after the call was not answered correctly");
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz

using fuzz::the_line;

port_handle platform_open(const char*) { return fuzz::OPEN_HANDLE; }

bool platform_configure_line(port_handle) { return true; }

void platform_set_immediate_reads(port_handle) {}

port_read_outcome platform_read_byte(port_handle handle, uint8_t* destination, bool) {
    if (handle != fuzz::OPEN_HANDLE) fuzz::fail("read on a handle the library did not open");
    ++the_line.now;
    if (the_line.input.empty() || static_cast<int32_t>(the_line.input.front().first - the_line.now) > 0)
        return PORT_READ_NOTHING;
    *destination = the_line.input.front().second;
    the_line.input.pop_front();
    return PORT_READ_BYTE;
}

bool platform_write(port_handle handle, const uint8_t* bytes, uint32_t count) {
    if (handle != fuzz::OPEN_HANDLE) fuzz::fail("write on a handle the library did not open");
    the_line.frames.emplace_back(bytes, bytes + count);
    if (the_line.reader) the_line.reader(the_line.frames.back());
    return true;
}

void platform_clear_error(port_handle) {}

bool platform_close(port_handle) { return true; }

uint32_t platform_ticks(void) { return the_line.now; }

void platform_lock(void) {}

void platform_unlock(void) {}

const char* platform_port_name(int32_t) { return "fuzz"; }

port_naming platform_port_naming(void) { return PORT_NAMING_POSIX; }

setting_outcome platform_setting(const char* name, char* value, uint32_t size) {
    const char* const log_target = "fuzz-log";
    if (std::strcmp(name, tavrix::LOG_VARIABLE) != 0 || size <= std::strlen(log_target)) return SETTING_UNSET;
    std::strcpy(value, log_target);
    return SETTING_READ;
}

log_sink platform_log_open(const char*) { return fuzz::LOG_SINK; }

bool platform_log_write(log_sink sink, const char*, uint32_t) {
    if (sink != fuzz::LOG_SINK) fuzz::fail("log write on a sink the library did not open");
    return true;
}

void platform_log_close(log_sink sink) {
    if (sink != fuzz::LOG_SINK) fuzz::fail("log close of a sink the library did not open");
}

uint32_t platform_process_id(void) { return 1; }

uint32_t platform_thread_id(void) { return 1; }
