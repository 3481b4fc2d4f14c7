// tavrix-demo: a host application's first session with a reader, one line
// per call: open, handshake, inquire, card power, select, beep, power off, close.
#include <fcntl.h>
#include <io.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "library.h"
#include "tavrix_protocol.h"

namespace {

// Calls whose result was not the expected one; decides the closing line and the exit status.
int failures = 0;

// The success value is passed in for each call because it is not the same for all: inquire is held
// to RC_INQUIRE_OK, the others to RC_OK.
void show(const char* call, int32_t result, int32_t success) {
    bool ok = result == success;
    if (!ok) ++failures;
    std::printf("  %-22s -> %3d  %s\n", call, result, ok ? "ok" : "unexpected");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"A short session with the card reader through tavrix.dll"};
    std::string dll_path = "tavrix.dll";
    int32_t port_index = 0;
    app.add_option("--dll", dll_path, "The library to load");
    app.add_option("--port", port_index, "Port index: 0 for COM1 ... 7 for COM8")
        ->check(CLI::Range(0, 7));
    CLI11_PARSE(app, argc, argv);
    // Comes after CLI11_PARSE, which leaves main by itself for --help or a bad option, so only the
    // session's own lines are affected.
    _setmode(_fileno(stdout), _O_BINARY);  // plain "\n" line ends

    e2e::Library lib;
    if (!lib.load(dll_path.c_str())) {
        std::fprintf(stderr, "cannot load %s or one of its exports\n", dll_path.c_str());
        return 1;
    }
    // The index counts from 0 and port names from 1: index 2 is COM3.
    std::printf("tavrix-demo: reader on COM%d\n", port_index + 1);
    char open_call[32];
    std::snprintf(open_call, sizeof open_call, "init_com(%d)", port_index);
    // A failed call is counted but does not end the session, so power_off and close_com are still
    // tried and the listing has all eight lines.
    show(open_call, lib.init_com(port_index), RC_OK);
    show("hand_shake()", lib.hand_shake(), RC_OK);
    show("inquire(0)", lib.inquire(0), RC_INQUIRE_OK);
    show("power_on()", lib.power_on(), RC_OK);
    show("sele_card(42)", lib.sele_card(tavrix::CARD_4442), RC_OK);
    show("beep(10)", lib.beep(10), RC_OK);
    show("power_off()", lib.power_off(), RC_OK);
    show("close_com()", lib.close_com(), RC_OK);
    std::printf("%s\n", failures == 0 ? "every call succeeded" : "some calls did not succeed");
    return failures == 0 ? 0 : 1;
}
