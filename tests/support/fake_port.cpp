#include "fake_port.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "link/call_cause.h"
#include "link/frame_log.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tavrix_protocol.h"

namespace fake {

namespace {
// Held by pointer so that reset() can replace it whole; a reference taken from port() before a
// reset dangles afterwards.
Port* current = new Port();

Bytes framed(uint8_t second, const Bytes& data) {
    Bytes frame{tavrix::FRAME_LEAD, second};
    for (uint8_t b : data) frame.push_back(b);
    // The check byte covers the lead, the second byte and the data, so it goes on last.
    frame.push_back(tavrix::frame_check_byte(frame.data(), frame.size()));
    return frame;
}
}  // namespace

Port& port() { return *current; }

void reset() {
    forget_log_state();
    forget_call_cause();
    delete current;
    current = new Port();
    forget_port_state();
    forget_line_state();
}

std::vector<std::string> log_lines(const std::string& target) {
    std::vector<std::string> lines;
    // A target never opened gives no lines, though the lookup adds an empty entry for it to
    // log_files.
    std::istringstream text(port().log_files[target]);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

Bytes result_reply(uint8_t result) { return framed(tavrix::REPLY_RESULT, {result}); }
Bytes data_reply(const Bytes& data) { return framed(tavrix::REPLY_DATA, data); }
Bytes request(uint8_t command, const Bytes& data) { return framed(command, data); }
Bytes address_block(uint32_t address, uint8_t zone, uint8_t count) {
    return {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>((address >> 8) & 0xFF), zone, count};
}
Bytes resync_request() { return request(tavrix::CMD_ECHO, {1}); }
Bytes resync_reply() { return data_reply({1}); }
Bytes with_wrong_check(Bytes frame) {
    frame.back() = static_cast<uint8_t>(frame.back() + 1);
    return frame;
}
Bytes joined(std::initializer_list<Bytes> frames) {
    Bytes line;
    for (const Bytes& frame : frames) line.insert(line.end(), frame.begin(), frame.end());
    return line;
}

}  // namespace fake

using fake::port;
using fake::Port;

port_handle platform_open(const char* device_name) {
    Port& p = port();
    p.opened_names.push_back(device_name);
    if (p.fail_open || p.held_names.count(device_name)) return PORT_INVALID_HANDLE;
    auto handle = reinterpret_cast<port_handle>(p.next_handle);
    // Handles run 0x100, 0x104 and so on, shared with the log sinks and not reused within one
    // Port, so a closed handle stays unknown.
    p.next_handle += 4;
    p.open_handles[handle] = device_name;
    p.held_names.insert(device_name);
    return handle;
}

// A network port is a fake handle like a device's, opened under the name
// "scheme://host:service".
port_handle platform_open_network(const network_endpoint* endpoint) {
    const std::string scheme = endpoint->scheme == NETWORK_RFC2217 ? "rfc2217://" : "tcp://";
    return platform_open((scheme + endpoint->host + ":" + endpoint->service).c_str());
}

low_latency_outcome platform_request_low_latency(port_handle handle) {
    return port().open_handles.count(handle) != 0 ? port().low_latency : LOW_LATENCY_NOT_OFFERED;
}

network_failure platform_network_failure(void) {
    return port().fail_open ? port().network_failure_reported : NETWORK_NO_FAILURE;
}

static bool known(port_handle handle) {
    ++port().system_calls;
    const bool open = port().open_handles.count(handle) != 0;
    if (!open && port().abort_on_unknown_handle) {
        std::fprintf(stderr, "the library used a handle it never opened\n");
        std::abort();
    }
    return open;
}

bool platform_configure_line(port_handle handle) {
    ++port().configure_calls;
    return known(handle) && !port().fail_configure;
}

void platform_set_immediate_reads(port_handle handle) {
    ++port().timeout_calls;
    known(handle);
}

port_read_outcome platform_read_byte(port_handle handle, uint8_t* destination, bool) {
    Port& p = port();
    ++p.read_attempts;
    p.now += p.step;
    if (!known(handle)) return PORT_READ_FAILED;
    if (p.read_error_pending) return PORT_READ_FAILED;
    if (p.fail_reads > 0) {
        --p.fail_reads;
        p.read_error_pending = p.read_errors_stick;
        return PORT_READ_FAILED;
    }
    // Compared as a signed distance, so that waits may span the counter's wrap.
    if (p.input.empty() || static_cast<int32_t>(p.input.front().first - p.now) > 0) return PORT_READ_NOTHING;
    *destination = p.input.front().second;
    p.input.pop_front();
    return PORT_READ_BYTE;
}

bool platform_write(port_handle handle, const uint8_t* bytes, uint32_t count) {
    Port& p = port();
    if (!known(handle)) return false;
    // An injected failure leaves no frame and uses up no answer, so the script still fits a retry.
    if (p.fail_writes > 0) {
        --p.fail_writes;
        return false;
    }
    p.frames.emplace_back(bytes, bytes + count);
    if (p.lock_depth == 0) ++p.unlocked_writes;
    // An answer without bytes is used up as well: that is how no_answer() keeps the reader silent
    // for one frame.
    if (!p.answers.empty()) {
        fake::Scripted answer = p.answers.front();
        p.answers.pop_front();
        // Written at tick 1000 with delay 5 and gap 2, three bytes arrive at 1005, 1007 and 1009.
        uint32_t at = p.now + answer.delay;
        for (uint8_t b : answer.bytes) {
            p.input.emplace_back(at, b);
            at += answer.gap;
        }
    }
    if (p.reader) p.reader(p.frames.back());
    return true;
}

void platform_failure_reason(char* reason, uint32_t size) {
    if (size == 0) return;
    const std::string& words = port().failure_reason;
    const size_t count = words.size() < size - 1 ? words.size() : size - 1;
    words.copy(reason, count);
    reason[count] = '\0';
}

void* platform_thread_block(void) {
    alignas(8) static thread_local unsigned char block[THREAD_BLOCK_SIZE];
    return block;
}

void platform_clear_error(port_handle handle) {
    ++port().clear_error_calls;
    port().read_error_pending = false;
    known(handle);
}

bool platform_close(port_handle handle) {
    Port& p = port();
    // An injected failure leaves the handle open and its name held.
    if (!known(handle) || p.fail_close) return false;
    // The name is found through the handle's entry, so it must be released before that entry goes.
    p.held_names.erase(p.open_handles[handle]);
    p.open_handles.erase(handle);
    p.closed_handles.push_back(handle);
    return true;
}

uint32_t platform_ticks(void) { return port().now; }

// The real locks are not re-entrant: a second take by the holder would wait
// for good. Here it ends the program at once, so that an export calling
// another export under the lock fails whichever test reaches it.
void platform_lock(void) {
    Port& p = port();
    if (p.lock_depth != 0) {
        std::fprintf(stderr, "the library took its lock while holding it\n");
        std::abort();
    }
    ++p.lock_depth;
    ++p.lock_takes;
}

void platform_unlock(void) {
    Port& p = port();
    if (p.lock_depth != 1) {
        std::fprintf(stderr, "the library released a lock it did not hold\n");
        std::abort();
    }
    --p.lock_depth;
}

const char* platform_port_name(int32_t index) { return tavrix::COM_PORT_NAMES[index]; }

port_naming platform_port_naming(void) { return port().naming; }

setting_outcome platform_setting(const char* name, char* value, uint32_t size) {
    Port& p = port();
    p.settings_read.push_back(name);
    const auto found = p.settings.find(name);
    if (found == p.settings.end() || found->second.empty()) return SETTING_UNSET;
    // The terminator needs room too: a value of 7 characters fits a size of 8, not 7.
    if (found->second.size() + 1 > size) return SETTING_TOO_LONG;
    found->second.copy(value, found->second.size());
    value[found->second.size()] = '\0';
    return SETTING_READ;
}

log_sink platform_log_open(const char* target, char* reason, uint32_t reason_size) {
    Port& p = port();
    p.log_opens.push_back(target);
    if (p.unopenable_logs.count(target)) {
        std::snprintf(reason, reason_size, "%s", fake::LOG_REFUSAL);
        return LOG_SINK_NONE;
    }
    auto sink = reinterpret_cast<log_sink>(p.next_handle);
    p.next_handle += 4;
    p.open_logs[sink] = target;
    p.log_files[target];  // created if missing
    return sink;
}

bool platform_log_write(log_sink sink, const char* text, uint32_t count) {
    Port& p = port();
    const auto found = p.open_logs.find(sink);
    if (found == p.open_logs.end() || p.fail_log_writes) return false;
    // Text is kept by target, not by sink, so reopening a target appends to what it already holds.
    p.log_files[found->second].append(text, count);
    return true;
}

void platform_report(const char* text, uint32_t count) { port().reported.append(text, count); }

void platform_log_close(log_sink sink) {
    ++port().log_closes;
    port().open_logs.erase(sink);
}

uint32_t platform_process_id(void) { return port().process_id; }

uint32_t platform_thread_id(void) { return port().thread_id; }
