/*
 * Runs the console from start to stop: it points the library's frame log at a private file, sets
 * up the feed, jobs, queue and server, prints the address to open, and serves until a stop is
 * requested. Jobs write frames to the log through the library; FeedReader and the queue's
 * callbacks bring them into the one FrameFeed, which the server is given. The order of the locals
 * in run_console matters, because later ones hold references to earlier ones and are destroyed
 * first.
 */
#include "console.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "card_jobs.h"
#include "card_types.h"
#include "frame_feed.h"
#include "jobs.h"
#include "results.h"
#include "server.h"
#include "system.h"
#include "tavrix_protocol.h"

namespace tavrix::console {

using tavrix::cli::GlobalOptions;

namespace {

// The variables' names are the shared header's (LOG_VARIABLE ...).
constexpr const char* LOG_FILE = "frames.log";
constexpr std::chrono::milliseconds FEED_PERIOD{100};

// The device the port opens, in words for the page.
std::string device_in_effect(int port, const std::string& variable) {
    // An empty variable counts as unset, and the port's own label is shown.
    const std::string value = environment(variable);
    if (!value.empty()) return value + " (" + variable + ")";
    return tavrix::cli::port_label(port);
}

// The private frame log: made at start, removed at the end.
class PrivateLog {
public:
    PrivateLog() : folder_(make_private_folder()) {}
    ~PrivateLog() { remove_private_file(folder_, LOG_FILE); }
    std::string path() const { return folder_ + path_separator() + LOG_FILE; }

private:
    std::string folder_;
};

// Reads the log as it grows until stopped.
class FeedReader {
public:
    explicit FeedReader(FrameFeed& feed) : feed_(feed), thread_([this] { run(); }) {}
    ~FeedReader() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        // Cuts the wait in run() short, so stopping takes no longer than a poll already under way.
        wake_.notify_all();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            // The lock is released while the file is read, so the destructor can set stopping_
            // without waiting for the poll.
            lock.unlock();
            feed_.poll();
            lock.lock();
            // The predicate is tested before sleeping, so a stop set during the poll is seen at
            // once and its notification cannot be missed.
            wake_.wait_for(lock, FEED_PERIOD, [this] { return stopping_; });
        }
    }
    FrameFeed& feed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Must stay the last member: the thread starts in the constructor and uses all the members
    // above it.
    std::thread thread_;
};

}  // namespace

void run_console(const GlobalOptions& options, const ConsoleOptions& console) {
    // Both checks come before the log folder is made and the environment changed, so bad options
    // leave nothing behind.
    const ListenAddress address = parse_listen_address(console.listen);
    tavrix::cli::card_type(options.card);  // a known type, before anything starts

    const std::string port_variable = PORT_VARIABLE_PREFIX + std::to_string(options.port);
    // Read before the variable is replaced below; it serves only to tell the user where the frames
    // go.
    const std::string users_log = environment(LOG_VARIABLE);
    PrivateLog log;
    // The library reads both at each open of the port.
    set_environment(LOG_VARIABLE, log.path());
    unset_environment(LOG_SECRETS_VARIABLE);  // the panel shows codes as **

    prepare_stop_request();
    // Declared after log and before the queue and reader, so it outlives both of its users and the
    // file is removed last.
    FrameFeed feed(log.path());
    CardJobs card_jobs(options, device_in_effect(options.port, port_variable));
    JobQueue queue(
        [&feed](const JobStatus& job) {
            // Polling first gives frames already in the log lower numbers than this marker, so
            // they appear above it.
            feed.poll();
            feed.add_console_line("-- " + job.action + " (operation " + std::to_string(job.id) + ") begins");
        },
        [&feed](const JobStatus& job) {
            // Takes in the operation's remaining frames before the line that closes it.
            feed.poll();
            feed.add_console_line("-- " + job.action + " (operation " + std::to_string(job.id) +
                                  ") " + state_name(job.state) + ": " + job.message);
        });
    FeedReader reader(feed);
    const std::string token = make_token();
    ConsoleServer server(address, token, card_jobs, queue, feed);
    // The port actually bound, which differs from address.port when that is 0; the printed
    // addresses must use this one.
    const int port = server.bind();

    const bool loopback = is_loopback(address);
    // A wildcard address is for listening, not for opening in a browser, so the loopback address
    // of the same family is printed instead.
    const std::string host = is_wildcard(address) ? (address.ipv6 ? "::1" : "127.0.0.1") : address.host;
    std::printf("tavrix console for %s\n", tavrix::cli::port_label(options.port).c_str());
    if (!users_log.empty())
        std::printf("The frames go to the console's own log while it runs, not to TAVRIX_LOG=%s.\n",
                    users_log.c_str());
    if (!loopback)
        std::printf("Listening on %s: anyone who can reach it and has the address below can use the reader, "
                    "and the page, the token and codes travel unencrypted.\n",
                    authority(address.host, address.ipv6, port).c_str());
    std::printf("Open this address in a browser:\n\n    http://%s/?token=%s\n\nCtrl-C stops the console.\n",
                authority(host, address.ipv6, port).c_str(), token.c_str());
    // Output to a pipe or file is buffered, and without the flush the address could stay unseen
    // while the console runs.
    std::fflush(stdout);

    // Written by the serving thread and read by the stop handler below, hence atomic.
    std::atomic<bool> served{false};
    std::thread serving([&server, &served] {
        server.serve();
        served = true;
    });
    // A stop that comes before the server has started listening would be
    // lost: ask again until it has ended.
    wait_for_stop_request([&server, &served] {
        while (!served) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    serving.join();
    std::printf("tavrix console stopped\n");
}

}  // namespace tavrix::console
