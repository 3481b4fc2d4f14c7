// Stop requests on Linux: SIGTERM, SIGINT and SIGHUP set g_stop. They stay
// blocked but inside the loops' wait, so that none slips in between a
// check of g_stop and the wait.
#include <signal.h>

#include "line_io.h"

namespace tavrix::sim {

namespace {
void on_signal(int) { g_stop = 1; }
}  // namespace

void catch_stop_requests() {
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(sig, &action, nullptr);
        sigaddset(&blocked, sig);
    }
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace tavrix::sim
