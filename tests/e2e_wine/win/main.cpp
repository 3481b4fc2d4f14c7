// tavrix-e2e: runs scenario groups against tavrix.dll and the simulators that
// the driver wired to the COM ports.
#include <fcntl.h>
#include <io.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "scenario.h"

int main(int argc, char** argv) {
    CLI::App app{"End-to-end scenarios for tavrix.dll"};
    std::string dll_path = "tavrix.dll";
    std::string control_a = "COM9";
    std::string control_b = "COM10";
    bool list = false;
    std::string name;
    app.add_option("--dll", dll_path, "The library to load");
    app.add_option("--control-a", control_a, "COM port of simulator A's control line");
    app.add_option("--control-b", control_b, "COM port of simulator B's control line");
    app.add_flag("--list", list, "List the groups and exit");
    // One group per process: the groups count on a freshly loaded library.
    app.add_option("group", name, "The group to run");
    // On a bad option or --help this macro returns from main itself, with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);
    _setmode(_fileno(stdout), _O_BINARY);  // "\n", not "\r\n", for the logs

    const std::vector<e2e::Group>& groups = e2e::registered_groups();
    if (list) {
        for (const e2e::Group& group : groups)
            std::printf("%-12s %s\n", group.name.c_str(), group.about.c_str());
        return 0;
    }
    const e2e::Group* chosen = nullptr;
    for (const e2e::Group& group : groups)
        if (group.name == name) chosen = &group;
    if (chosen == nullptr) {
        std::fprintf(stderr, "unknown group '%s' (try --list)\n", name.c_str());
        // Sets an unknown group apart from failed checks, which end with 1.
        return 2;
    }

    e2e::Checks checks;
    e2e::Library library;
    e2e::SimControl reader_a(control_a);
    e2e::SimControl reader_b(control_b);
    checks.set_group("setup");
    std::string missing;
    bool loaded = library.load(dll_path.c_str());
    // Read after load, which fills the list; the names go into the detail of the single check
    // below.
    for (const std::string& export_name : library.missing) missing += export_name + " ";
    bool ready = checks.expect(loaded, "load " + dll_path + " and resolve its exports",
                               "missing: " + missing);
    // open() stands to the left of &&, so it runs even when an earlier step failed, and one run
    // reports every setup problem.
    ready = checks.expect(reader_a.open(), "open simulator A's control line " + control_a) && ready;
    ready = checks.expect(reader_b.open(), "open simulator B's control line " + control_b) && ready;
    // Without a loaded library g_hCom may be null, and hcom() would read through it, so the group
    // runs only when all the setup succeeded.
    if (ready) {
        e2e::Context context{checks, library, reader_a, reader_b};
        checks.set_group(chosen->name);
        // The setup checks are already counted. With 3 so far, a total still at 3 after the run
        // means the group checked nothing, and that is made a failure.
        int before = checks.passed() + checks.failed();
        chosen->run(context);
        if (checks.passed() + checks.failed() == before)
            checks.fail("the group checked nothing", "");
    }
    checks.print_summary();
    return checks.failed() == 0 ? 0 : 1;
}
