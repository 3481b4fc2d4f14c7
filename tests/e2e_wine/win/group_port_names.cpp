// TAVRIX_COM1 to TAVRIX_COM8 under Wine: COM1 opens the COM port named, also
// one above 9 (COM12 leads to simulator B), or a \\.\ name as given; any
// other value fails the open before any system call.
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

}  // namespace
}  // namespace e2e

E2E_GROUP(port_names, "TAVRIX_COM1: COM12 and \\\\.\\COM12 open simulator B; other values are refused") {
    e2e::check_named_ports(ctx);
    e2e::check_refused_values(ctx);
}
