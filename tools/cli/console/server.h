// The console's HTTP side: the page, its API and the gate before them.
#ifndef TAVRIX_CONSOLE_SERVER_H
#define TAVRIX_CONSOLE_SERVER_H

#include <memory>
#include <string>

#include "access.h"
#include "card_jobs.h"
#include "frame_feed.h"
#include "jobs.h"

namespace tavrix::console {

class LimitedServer;

class ConsoleServer {
public:
    ConsoleServer(ListenAddress address, std::string token, CardJobs& card_jobs, JobQueue& queue, FrameFeed& feed);
    ~ConsoleServer();

    // Binds the socket; the port it got (the chosen one when 0 was asked).
    // A Failure when it cannot.
    int bind();
    // Serves until stop().
    void serve();
    void stop();

private:
    void add_routes();

    ListenAddress address_;
    int port_ = 0;
    std::string token_;
    CardJobs& card_jobs_;
    JobQueue& queue_;
    FrameFeed& feed_;
    std::unique_ptr<LimitedServer> server_;
};

}  // namespace tavrix::console

#endif
