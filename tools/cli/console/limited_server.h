// cpp-httplib's server with limits that keep slow or foreign clients from
// holding it: each connection has a thread of its own (not a slot of a
// small shared pool), each request has a total time for its headers and
// body, a request that was refused ends its connection, and past a number
// of connections the oldest one that has not shown the token is cut.
// It overrides httplib's (private, virtual) process_and_close_socket and
// serves each request through httplib's own process_request.
#ifndef TAVRIX_CONSOLE_LIMITED_SERVER_H
#define TAVRIX_CONSOLE_LIMITED_SERVER_H

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

namespace tavrix::console {

struct ServerLimits {
    // From the moment a connection is ready for a request (it was opened, or
    // the answer before was sent) until the request's headers and body have
    // all arrived; a connection idle for that long is closed too.
    std::chrono::milliseconds request_time{10000};
    // Connections open at once; a new one past these cuts the oldest that
    // is not being served, or is closed when every one is.
    size_t most_connections = 64;
    // Requests on one connection before it is closed.
    size_t requests_per_connection = 100;
};

class LimitedServer : public httplib::Server {
public:
    explicit LimitedServer(ServerLimits limits = {});
    ~LimitedServer() override;

    // After a bind: httplib queues only 5 connections that wait to be
    // accepted, which a burst of them overflows (each of the rest then
    // waits for the client to try again, seconds later).
    void lengthen_listen_queue();

    // For a handler, on the thread that serves the request.
    // The request may be served: its connection is no longer one that a
    // new connection may cut.
    static void admit_this_request();
    // The connection ends once this answer is sent (a refusal: its body,
    // if any, was not read).
    static void close_after_this_answer();

private:
    struct Connection {
        socket_t socket;
        std::chrono::steady_clock::time_point waiting_since;
        bool admitted = false;  // its request is being served
        bool cut = false;
    };
    class ThreadPerConnection;

    bool process_and_close_socket(socket_t socket) override;
    bool enter(Connection& connection);
    void leave(Connection& connection);
    void start_thread(std::function<void()> work);
    void end_threads();

    ServerLimits limits_;
    std::mutex mutex_;
    std::condition_variable thread_ended_;
    std::list<Connection*> open_;
    size_t threads_ = 0;
    bool stopping_ = false;
};

}  // namespace tavrix::console

#endif
