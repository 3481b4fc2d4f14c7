// The one line to the reader: operations run one at a time, in the order
// they were asked for, on a worker thread of their own. Each reports its
// progress and may be cancelled; a cancel takes effect between two pieces
// of its work (check_cancel), never inside a library call.
#ifndef TAVRIX_CONSOLE_JOBS_H
#define TAVRIX_CONSOLE_JOBS_H

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tavrix::console {

using nlohmann::json;

// Thrown by check_cancel; the job ends as cancelled.
struct Cancelled {};

// Thrown by a job that failed with more to say than its message: the
// details (the stage, the library's code, the attempts left) go to the
// job's status as its "failure".
class JobFailed : public std::runtime_error {
public:
    JobFailed(const std::string& message, json details) : std::runtime_error(message), details_(std::move(details)) {}
    const json& details() const { return details_; }

private:
    json details_;
};

class JobContext {
public:
    virtual ~JobContext() = default;
    virtual void progress(uint32_t done, uint32_t total) = 0;
    // Throws Cancelled once a cancel was asked for.
    virtual void check_cancel() = 0;
    virtual bool cancel_asked() = 0;
};

enum class JobState { queued, running, done, failed, cancelled };
const char* state_name(JobState state);

struct JobStatus {
    uint64_t id = 0;
    std::string action;
    JobState state = JobState::queued;
    uint32_t done = 0, total = 0;
    // The transfer's pace since it began (done 0), once bytes have moved.
    std::optional<uint64_t> bytes_per_second;
    std::optional<uint32_t> seconds_left;
    std::string message;  // in words: what was done, or what went wrong and where
    json result;          // what a finished job found
    json failure;         // a failed job's details (JobFailed), else null
};
json to_json(const JobStatus& status);

// A job's work: returns its result and sets the sentence for it, or throws
// Cancelled, or any exception whose what() says what went wrong.
using JobWork = std::function<json(JobContext& context, std::string& message)>;
// Around every job, on the worker: before it starts and after it ended.
using JobHook = std::function<void(const JobStatus& status)>;
// Milliseconds from any fixed point, for the pace of a transfer.
using JobClock = std::function<uint32_t()>;

class JobQueue {
public:
    // At most this many jobs wait; more are refused.
    static constexpr size_t MAX_WAITING = 16;
    // Finished jobs kept for their status.
    static constexpr size_t KEPT = 64;

    // clock: the steady clock when none is given.
    JobQueue(JobHook before = nullptr, JobHook after = nullptr, JobClock clock = nullptr);
    ~JobQueue();  // cancels what waits, lets the running job end
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // The new job's id, or nothing when too many wait.
    std::optional<uint64_t> submit(const std::string& action, JobWork work);
    std::optional<JobStatus> status(uint64_t id) const;
    // A waiting job is cancelled at once, a running one at its next check.
    // False for an unknown or finished job.
    bool cancel(uint64_t id);
    // The running job, if any, and how many wait.
    std::optional<JobStatus> running() const;
    size_t waiting() const;

private:
    struct Job {
        JobStatus status;
        JobWork work;
        bool cancel_asked = false;
    };
    class Context;
    void serve();
    void finish(Job& job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<uint64_t, Job> jobs_;
    std::deque<uint64_t> waiting_;
    std::deque<uint64_t> finished_;
    uint64_t next_id_ = 1;
    uint64_t running_id_ = 0;
    bool stopping_ = false;
    JobHook before_, after_;
    JobClock clock_;
    std::thread worker_;
};

}  // namespace tavrix::console

#endif
