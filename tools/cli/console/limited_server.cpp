#include "limited_server.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "system.h"

namespace tavrix::console {

using Clock = std::chrono::steady_clock;

namespace {

// What a handler says of the request being served on its thread.
thread_local bool close_after_answer = false;
thread_local std::mutex* current_mutex = nullptr;
thread_local bool* current_admitted = nullptr;
// When the connection that this thread serves was accepted.
thread_local Clock::time_point accepted_at;

SocketHandle handle(socket_t socket) { return static_cast<SocketHandle>(socket); }

// The connection's bytes, with reads that end at the request's deadline
// however slowly the bytes come; httplib reads a request a byte at a time,
// so they are fetched in pieces and kept for the next request.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t socket, int write_ms) : socket_(socket), write_ms_(write_ms) {}

    void begin_request(Clock::time_point deadline) {
        deadline_ = deadline;
        timed_out_ = false;
    }
    bool timed_out() const { return timed_out_; }

    bool is_readable() const override { return start_ < end_ || wait_to_read() > 0; }
    bool is_writable() const override { return wait_for_socket(handle(socket_), true, write_ms_) > 0; }

    ssize_t read(char* bytes, size_t size) override {
        if (start_ == end_) {
            if (wait_to_read() <= 0) return -1;
            const long got = receive_from_socket(handle(socket_), piece_, sizeof piece_);
            if (got <= 0) return got;
            start_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t count = std::min(size, end_ - start_);
        std::memcpy(bytes, piece_ + start_, count);
        start_ += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* bytes, size_t size) override {
        if (!is_writable()) return -1;
        return static_cast<ssize_t>(send_to_socket(handle(socket_), bytes, size));
    }

    // The console asks nothing of these.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return socket_; }

private:
    // As wait_for_socket, for the time left until the deadline.
    int wait_to_read() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        const int ready = left > 0 ? wait_for_socket(handle(socket_), false, static_cast<int>(left)) : 0;
        if (ready == 0) timed_out_ = true;
        return ready;
    }

    socket_t socket_;
    int write_ms_;
    Clock::time_point deadline_;
    mutable bool timed_out_ = false;
    char piece_[4096];
    size_t start_ = 0, end_ = 0;
};

}  // namespace

// httplib hands each accepted connection to its task queue; this one gives
// it a thread of its own at once.
class LimitedServer::ThreadPerConnection : public httplib::TaskQueue {
public:
    explicit ThreadPerConnection(LimitedServer& server) : server_(server) {}
    void enqueue(std::function<void()> work) override { server_.start_thread(std::move(work)); }
    void shutdown() override { server_.end_threads(); }

private:
    LimitedServer& server_;
};

LimitedServer::LimitedServer(ServerLimits limits) : limits_(limits) {
    set_keep_alive_max_count(limits_.requests_per_connection);
    new_task_queue = [this] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = false;
        }
        return new ThreadPerConnection(*this);
    };
}

LimitedServer::~LimitedServer() { end_threads(); }

void LimitedServer::lengthen_listen_queue() {
    if (svr_sock_ != INVALID_SOCKET) tavrix::console::lengthen_listen_queue(handle(svr_sock_));
}

void LimitedServer::admit_this_request() {
    if (current_admitted == nullptr) return;
    std::lock_guard<std::mutex> lock(*current_mutex);
    *current_admitted = true;
}

void LimitedServer::close_after_this_answer() { close_after_answer = true; }

void LimitedServer::start_thread(std::function<void()> work) {
    const Clock::time_point accepted = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++threads_;
    }
    auto count_out = [this] {
        std::lock_guard<std::mutex> ended(mutex_);
        --threads_;
        thread_ended_.notify_all();
    };
    try {
        // Detached, and counted so that end_threads waits for each to end;
        // the last thing a thread does is to count itself out, under the lock.
        std::thread([work, accepted, count_out] {
            accepted_at = accepted;
            work();
            count_out();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: served here, which holds up the next accept
        // for one request's time at most, rather than ending the console.
        accepted_at = accepted;
        work();
        count_out();
    }
}

void LimitedServer::end_threads() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Connection* connection : open_) cut_socket(handle(connection->socket));
    thread_ended_.wait(lock, [this] { return threads_ == 0; });
}

bool LimitedServer::enter(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    open_.push_back(&connection);
    const size_t live = static_cast<size_t>(
        std::count_if(open_.begin(), open_.end(), [](const Connection* open) { return !open->cut; }));
    if (live <= limits_.most_connections) return true;
    // The oldest by when it was accepted; this one too, whose thread may
    // have started after younger ones.
    Connection* oldest = nullptr;
    for (Connection* open : open_)
        if (!open->cut && !open->admitted && (oldest == nullptr || open->waiting_since < oldest->waiting_since))
            oldest = open;
    if (oldest != &connection) {
        oldest->cut = true;
        cut_socket(handle(oldest->socket));
        return true;
    }
    open_.pop_back();
    return false;
}

void LimitedServer::leave(Connection& connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.remove(&connection);
}

bool LimitedServer::process_and_close_socket(socket_t socket) {
    Connection connection{socket, accepted_at};
    bool served = false;
    if (enter(connection)) {
        current_mutex = &mutex_;
        current_admitted = &connection.admitted;
        const int write_ms = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
        DeadlineStream stream(socket, write_ms);
        for (size_t left = limits_.requests_per_connection; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (connection.cut) break;
                connection.admitted = false;
                if (left != limits_.requests_per_connection) connection.waiting_since = Clock::now();
            }
            stream.begin_request(connection.waiting_since + limits_.request_time);
            close_after_answer = false;
            bool closed = false;
            served = process_request(stream, left == 1, closed, nullptr);
            if (!served || closed || close_after_answer || stream.timed_out()) break;
        }
        current_mutex = nullptr;
        current_admitted = nullptr;
        leave(connection);
    }
    cut_socket(handle(socket));
    close_socket(handle(socket));
    return served;
}

}  // namespace tavrix::console
