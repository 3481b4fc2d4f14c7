#include "jobs.h"

#include <chrono>
#include <exception>

#include "progress.h"

namespace tavrix::console {

const char* state_name(JobState state) {
    switch (state) {
    case JobState::queued: return "queued";
    case JobState::running: return "running";
    case JobState::done: return "done";
    case JobState::failed: return "failed";
    case JobState::cancelled: return "cancelled";
    }
    // Reached only by a value outside the enum's names; a new state needs its own case above.
    return "unknown";
}

json to_json(const JobStatus& status) {
    return json{{"id", status.id},
                {"action", status.action},
                {"state", state_name(status.state)},
                {"done", status.done},
                {"total", status.total},
                {"bytes_per_second", status.bytes_per_second ? json(*status.bytes_per_second) : json(nullptr)},
                {"seconds_left", status.seconds_left ? json(*status.seconds_left) : json(nullptr)},
                // As the command line's progress bar says it: "2 min 05 s".
                {"time_left", status.seconds_left ? json(tavrix::cli::duration_text(*status.seconds_left)) : json(nullptr)},
                {"message", status.message},
                {"result", status.result},
                {"failure", status.failure}};
}

class JobQueue::Context : public JobContext {
public:
    Context(JobQueue& queue, Job& job) : queue_(queue), job_(job) {}
    void progress(uint32_t done, uint32_t total) override {
        const uint32_t now = queue_.clock_();
        if (done == 0) started_ = now;  // a transfer begins
        const auto pace = tavrix::cli::transfer_pace(done, total, now - started_);
        std::lock_guard<std::mutex> lock(queue_.mutex_);
        job_.status.done = done;
        job_.status.total = total;
        job_.status.bytes_per_second = pace ? std::optional<uint64_t>(pace->bytes_per_second) : std::nullopt;
        job_.status.seconds_left = pace ? std::optional<uint32_t>(pace->seconds_left) : std::nullopt;
    }
    void check_cancel() override {
        if (cancel_asked()) throw Cancelled{};
    }
    bool cancel_asked() override {
        std::lock_guard<std::mutex> lock(queue_.mutex_);
        return job_.cancel_asked;
    }

private:
    JobQueue& queue_;
    Job& job_;
    uint32_t started_ = queue_.clock_();
};

namespace {

uint32_t steady_milliseconds() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

JobQueue::JobQueue(JobHook before, JobHook after, JobClock clock)
    : before_(std::move(before)),
      after_(std::move(after)),
      clock_(clock ? std::move(clock) : JobClock(steady_milliseconds)),
      worker_([this] { serve(); }) {}

JobQueue::~JobQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Ids start at 1, so 0 means that nothing runs.
        if (running_id_ != 0) jobs_.at(running_id_).cancel_asked = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::optional<uint64_t> JobQueue::submit(const std::string& action, JobWork work) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The running job has left the line and does not count: 16 may wait behind it.
    if (waiting_.size() >= MAX_WAITING || stopping_) return std::nullopt;
    const uint64_t id = next_id_++;
    Job& job = jobs_[id];
    job.status.id = id;
    job.status.action = action;
    job.work = std::move(work);
    waiting_.push_back(id);
    wake_.notify_all();
    return id;
}

std::optional<JobStatus> JobQueue::status(uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return std::nullopt;
    return found->second.status;
}

bool JobQueue::cancel(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return false;
    Job& job = found->second;
    if (job.status.state == JobState::queued) {
        // The id has to leave the line, or the worker would later take it and run a job already
        // reported as cancelled.
        for (auto at = waiting_.begin(); at != waiting_.end(); ++at) {
            if (*at == id) {
                waiting_.erase(at);
                break;
            }
        }
        job.status.state = JobState::cancelled;
        job.status.message = "cancelled before it started";
        finish(job);
        return true;
    }
    if (job.status.state != JobState::running) return false;
    // True means that the request is noted: work that makes no further check still ends as done.
    job.cancel_asked = true;
    return true;
}

std::optional<JobStatus> JobQueue::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_id_ == 0) return std::nullopt;
    return jobs_.at(running_id_).status;
}

size_t JobQueue::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

// Under the lock: keeps the latest KEPT finished jobs.
void JobQueue::finish(Job& job) {
    // Frees what the entry's copy of the work captured; the status stays. The 65th finished job
    // then erases the oldest entry, and status() gives nothing for that id.
    job.work = nullptr;
    finished_.push_back(job.status.id);
    while (finished_.size() > KEPT) {
        jobs_.erase(finished_.front());
        finished_.pop_front();
    }
}

void JobQueue::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) break;
        const uint64_t id = waiting_.front();
        waiting_.pop_front();
        Job& job = jobs_.at(id);  // map nodes stay put while others come and go
        job.status.state = JobState::running;
        running_id_ = id;
        const JobStatus started = job.status;
        JobWork work = job.work;
        lock.unlock();

        if (before_) before_(started);
        Context context(*this, job);
        JobState state = JobState::done;
        std::string message;
        json result, failure_details;
        try {
            result = work(context, message);
        } catch (const Cancelled&) {
            state = JobState::cancelled;
            message = "cancelled";
        } catch (const JobFailed& failure) {
            state = JobState::failed;
            message = failure.what();
            failure_details = failure.details();
        } catch (const std::exception& failure) {
            state = JobState::failed;
            message = failure.what();
        }

        // The hook runs before the end is seen, so that whoever sees it
        // also sees what the hook recorded.
        JobStatus ended = started;
        ended.state = state;
        ended.message = message;
        if (after_) after_(ended);
        lock.lock();
        job.status.state = state;
        job.status.message = std::move(message);
        job.status.result = std::move(result);
        job.status.failure = std::move(failure_details);
        running_id_ = 0;
        finish(job);
    }
    // What still waits never runs.
    for (uint64_t id : waiting_) {
        Job& job = jobs_.at(id);
        job.status.state = JobState::cancelled;
        job.status.message = "cancelled: the console stops";
    }
    waiting_.clear();
}

}  // namespace tavrix::console
