// console: the reader and its card in a local web page (tools/cli/console/).
#include <memory>

#include "command_line.h"
#include "console/console.h"

namespace tavrix::cli {

// Adds the console command and its options. Parsing fills the ConsoleOptions after this function
// has returned, so the callback holds them through a shared pointer. The global options are
// captured by reference and must outlive the callback.
void register_console_commands(CommandLine& line) {
    CLI::App& app = line.app();
    const GlobalOptions& options = line.options();
    auto console = std::make_shared<tavrix::console::ConsoleOptions>();
    CLI::App* command = line.add_command(
        app, "console", "serve a page on this machine that shows the reader and its card, and print its address",
        [&options, console] { tavrix::console::run_console(options, *console); });
    // The default shown in the help is whatever ConsoleOptions holds at this point.
    command->add_option("--listen", console->listen,
                        "ADDR:PORT to listen on; PORT 0 lets the system choose a free one. Anything but a "
                        "loopback address lets other machines reach the page")
        ->capture_default_str();
    command->add_option("--device", console->device,
                        "the device that the chosen --port opens (a path such as /dev/ttyUSB0, or COM12 on Windows)");
}

}  // namespace tavrix::cli
