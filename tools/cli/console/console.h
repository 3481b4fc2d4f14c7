// tavrix console: the reader and its card in a local web page.
#ifndef TAVRIX_CONSOLE_CONSOLE_H
#define TAVRIX_CONSOLE_CONSOLE_H

#include <string>

#include "access.h"
#include "session.h"

namespace tavrix::console {

struct ConsoleOptions {
    std::string listen = DEFAULT_LISTEN;
    std::string device;  // the device the chosen port opens; empty: the port's own
};

// Serves the page until the user stops the console (Ctrl-C).
void run_console(const tavrix::cli::GlobalOptions& options, const ConsoleOptions& console);

}  // namespace tavrix::console

#endif
