// TAVRIX_COM1 to TAVRIX_COM8 under Wine: COM1 opens the COM port named, also
// one above 9 (COM12 leads to simulator B), or a \\.\ name as given; any
// other value fails the open before any system call.
#include <fstream>

#include "scenario.h"
#include "tavrix_protocol.h"

namespace e2e {
namespace {

const Bytes& handshake_request() {
    static const Bytes frame =
        request(tavrix::CMD_HANDSHAKE, tavrix::HANDSHAKE_PATTERN, sizeof tavrix::HANDSHAKE_PATTERN);
    return frame;
}

// A handshake on the port open now reaches `target` and nothing else.
void expect_handshake_reaches(Context& ctx, SimControl& target, SimControl& other, const std::string& name) {
    if (!clear_frames(ctx, target) || !clear_frames(ctx, other)) return;
    ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "hand_shake " + name);
    expect_requests(ctx, target, {handshake_request()}, "the handshake " + name + " reaches its simulator");
    expect_requests(ctx, other, {}, "nothing " + name + " reaches the other simulator");
}

void check_named_ports(Context& ctx) {
    for (const char* value : {"COM12", "com12", "\\\\.\\COM12"}) {
        const std::string name = std::string("with TAVRIX_COM1=") + value;
        SetEnvironmentVariableA("TAVRIX_COM1", value);
        if (!ctx.checks.expect_eq(ctx.lib.init_com(0), RC_OK, "init_com(0) " + name + " opens")) continue;
        expect_handshake_reaches(ctx, ctx.reader_b, ctx.reader_a, name);
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com " + name);
    }
    SetEnvironmentVariableA("TAVRIX_COM1", "");
    if (open_port(ctx, PORT_READER_A)) {
        expect_handshake_reaches(ctx, ctx.reader_a, ctx.reader_b, "with TAVRIX_COM1 empty (the built-in COM1)");
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    }
}

// Refused as an index out of range is: g_hCom keeps the port opened before.
void check_refused_values(Context& ctx) {
    if (!open_port(ctx, PORT_READER_B)) return;
    void* const open_handle = ctx.lib.hcom();
    for (const char* value : {"ttyS0", "COM0", "COM012", "/dev/ttyS0", "C:\\COM1", "\\\\.\\"}) {
        const std::string name = std::string("TAVRIX_COM1=") + value;
        SetEnvironmentVariableA("TAVRIX_COM1", value);
        ctx.checks.expect_eq(ctx.lib.init_com(0), RC_LINK, "init_com(0) with " + name + " gives 4");
        ctx.checks.expect_eq(ctx.lib.ic_init(0, 0), RC_LINK, "ic_init(0, 0) with " + name + " gives 4");
        ctx.checks.expect(ctx.lib.hcom() == open_handle, name + " leaves g_hCom alone");
    }
    SetEnvironmentVariableA("TAVRIX_COM1", nullptr);
    expect_handshake_reaches(ctx, ctx.reader_b, ctx.reader_a, "after the refused values");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com of COM2");
}

// A value too long for the library's buffer is refused, never read in part
// nor mistaken for the value before it: TAVRIX_COM1 first names simulator B,
// then the same with digits past the longest value (1023 characters).
void check_too_long_port_value(Context& ctx) {
    SetEnvironmentVariableA("TAVRIX_COM1", "COM12");
    if (!ctx.checks.expect_eq(ctx.lib.init_com(0), RC_OK, "init_com(0) with TAVRIX_COM1=COM12")) return;
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com of COM12");
    void* const closed = ctx.lib.hcom();
    for (size_t length : {size_t{1024}, size_t{1025}, size_t{5000}}) {
        const std::string name = "TAVRIX_COM1=COM12000... of " + std::to_string(length) + " characters";
        SetEnvironmentVariableA("TAVRIX_COM1", ("COM12" + std::string(length - 5, '0')).c_str());
        ctx.checks.expect_eq(ctx.lib.init_com(0), RC_LINK, "init_com(0) with " + name + " gives 4");
        ctx.checks.expect(ctx.lib.hcom() == closed, name + " leaves g_hCom alone");
    }
    SetEnvironmentVariableA("TAVRIX_COM1", nullptr);
}

// A TAVRIX_LOG too long for the library's buffer opens no log: neither the
// file named before nor a part of the value gets the calls' lines.
void check_too_long_log_value(Context& ctx) {
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder, length) + "tavrix-e2e-long-value.log";
    DeleteFileA(path.c_str());
    const auto handshakes_logged = [&path] {
        std::ifstream file(path, std::ios::binary);
        int count = 0;
        for (std::string line; std::getline(file, line);) count += line.find("hand_shake(") != std::string::npos;
        return count;
    };
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, path.c_str());
    if (!open_port(ctx, PORT_READER_A)) return;
    ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "hand_shake with the log open");
    ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    ctx.checks.expect_eq(handshakes_logged(), 1, "the log holds the hand_shake");
    const std::string too_long = path + std::string(5000, 'x');
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, too_long.c_str());
    if (open_port(ctx, PORT_READER_A)) {
        ctx.checks.expect_eq(ctx.lib.hand_shake(), RC_OK, "hand_shake with TAVRIX_LOG too long");
        ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    }
    ctx.checks.expect_eq(handshakes_logged(), 1, "nothing more reaches the file named before");
    SetEnvironmentVariableA(tavrix::LOG_VARIABLE, nullptr);
    if (open_port(ctx, PORT_READER_A)) ctx.checks.expect_eq(ctx.lib.close_com(), RC_OK, "close_com");
    DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace e2e

E2E_GROUP(port_names,
          "TAVRIX_COM1: COM12 and \\\\.\\COM12 open simulator B; other values, and values too long, are refused") {
    e2e::check_named_ports(ctx);
    e2e::check_refused_values(ctx);
    e2e::check_too_long_port_value(ctx);
    e2e::check_too_long_log_value(ctx);
}
