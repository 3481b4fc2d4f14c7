// The one line to the reader: order, progress, cancel, refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "jobs.h"

using namespace tavrix::console;

namespace {

// A gate a job waits at until the test opens it.
class Gate {
public:
    // The flag is set and the waiters are notified under the mutex, so a thread in wait() cannot
    // test the flag, miss the notice and then sleep. Nothing closes the gate again, so a wait()
    // after open() returns at once.
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers both a spurious wake-up and a gate that was opened before the job
        // got here.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Waits until the job has ended; the queue's own thread gets there.
JobStatus ended(const JobQueue& queue, uint64_t id) {
    // Polls without a deadline. An empty status counts as "not yet", so an id the queue does not
    // know keeps this loop going for good; pass ids that submit() returned.
    for (;;) {
        const auto status = queue.status(id);
        if (status && status->state != JobState::queued && status->state != JobState::running) return *status;
        std::this_thread::yield();
    }
}

}  // namespace

TEST(JobQueue, RunsJobsOneAtATimeInTheOrderAsked) {
    // The jobs capture these locals by reference. They are declared before the queue, so they are
    // destroyed after it.
    std::mutex mutex;
    std::vector<int> order;
    int inside = 0, most_inside = 0;
    Gate gate;
    JobQueue queue;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 5; ++i) {
        // `i` is captured by copy because the loop variable has moved on by the time the job runs.
        ids.push_back(*queue.submit("job", [&, i](JobContext&, std::string& message) {
            if (i == 0) gate.wait();  // the others queue up meanwhile
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Raises the count on entry and keeps its peak: two jobs inside together would
                // make most_inside 2.
                most_inside = std::max(most_inside, ++inside);
                order.push_back(i);
            }
            // Gives up the processor while `inside` is still raised and the mutex is free, so that
            // a second job running in parallel would have a chance to be counted.
            std::this_thread::yield();
            std::lock_guard<std::mutex> lock(mutex);
            --inside;
            message = "job " + std::to_string(i);
            return json{{"i", i}};
        }));
    }
    while (!queue.running()) std::this_thread::yield();
    // Job 0 is running and held at the gate, so of the five submitted exactly 4 wait. Without the
    // loop above, job 0 might still be counted among them.
    EXPECT_EQ(queue.waiting(), 4u);
    gate.open();
    for (int i = 0; i < 5; ++i) {
        const JobStatus status = ended(queue, ids[static_cast<size_t>(i)]);
        EXPECT_EQ(status.state, JobState::done);
        EXPECT_EQ(status.message, "job " + std::to_string(i));
        EXPECT_EQ(status.result["i"], i);
    }
    // All five jobs have been seen to end, so nothing writes `order` or `most_inside` now and they
    // are read without the mutex.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(most_inside, 1);
}

TEST(JobQueue, ACancelledRunningJobStopsAtItsNextCheckWithItsProgressShown) {
    // Two gates fix the interleaving: the job reports piece 3, opens `started` and blocks; the
    // test cancels, then opens `cancelled`; check_cancel() then ends the job before piece 4.
    Gate started, cancelled;
    int pieces = 0;
    JobQueue queue;
    const uint64_t id = *queue.submit("long", [&](JobContext& context, std::string&) {
        for (uint32_t piece = 1; piece <= 100; ++piece) {
            ++pieces;
            context.progress(piece, 100);
            if (piece == 3) {
                started.open();
                cancelled.wait();
            }
            context.check_cancel();
        }
        return json::object();
    });
    // Progress is reported before this gate opens, so the snapshot below must show 3 of 100.
    started.wait();
    const auto running = queue.running();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->id, id);
    EXPECT_EQ(running->done, 3u);
    EXPECT_EQ(running->total, 100u);
    // For a running job, true means the request was taken. The job is still blocked inside piece 3
    // here and ends only when it reaches check_cancel().
    EXPECT_TRUE(queue.cancel(id));
    cancelled.open();
    const JobStatus status = ended(queue, id);
    EXPECT_EQ(status.state, JobState::cancelled);
    EXPECT_EQ(pieces, 3);  // no piece after the cancel
    EXPECT_FALSE(queue.cancel(id));  // it has ended
}

TEST(JobQueue, AWaitingJobCancelledNeverRuns) {
    Gate gate;
    bool second_ran = false;
    JobQueue queue;
    const uint64_t first = *queue.submit("first", [&](JobContext&, std::string&) {
        gate.wait();
        return json::object();
    });
    const uint64_t second = *queue.submit("second", [&](JobContext&, std::string&) {
        second_ran = true;
        return json::object();
    });
    // The first job cannot finish before the gate opens, so the second is certainly still waiting.
    // It is cancelled on the spot, with no turn on the queue's thread.
    EXPECT_TRUE(queue.cancel(second));
    EXPECT_EQ(queue.status(second)->state, JobState::cancelled);
    gate.open();
    EXPECT_EQ(ended(queue, first).state, JobState::done);
    // Jobs run in the order asked, so once the third has ended the second's turn has passed, and
    // second_ran is final.
    const uint64_t third = *queue.submit("third", [](JobContext&, std::string&) { return json::object(); });
    ended(queue, third);
    EXPECT_FALSE(second_ran);
    EXPECT_FALSE(queue.cancel(12345));
}

TEST(JobQueue, AFailureEndsTheJobWithItsWords) {
    JobQueue queue;
    // The return type is spelled out because a body that only throws would be deduced as void.
    const uint64_t id = *queue.submit("fails", [](JobContext&, std::string&) -> json {
        throw std::runtime_error("reading 128 bytes at 0x0000: the reader refused the command: result byte 0x51");
    });
    const JobStatus status = ended(queue, id);
    EXPECT_EQ(status.state, JobState::failed);
    EXPECT_EQ(status.message, "reading 128 bytes at 0x0000: the reader refused the command: result byte 0x51");
}

TEST(JobQueue, RefusesMoreThanTheWaitingLimit) {
    Gate gate;
    JobQueue queue;
    const uint64_t blocker = *queue.submit("blocker", [&](JobContext&, std::string&) {
        gate.wait();
        return json::object();
    });
    while (!queue.running()) std::this_thread::yield();
    // The blocker has left the waiting line, so it takes none of the MAX_WAITING places: this many
    // submits fit, and the next one comes back empty.
    for (size_t i = 0; i < JobQueue::MAX_WAITING; ++i)
        EXPECT_TRUE(queue.submit("waits", [](JobContext&, std::string&) { return json::object(); }));
    EXPECT_FALSE(queue.submit("one too many", [](JobContext&, std::string&) { return json::object(); }));
    gate.open();
    ended(queue, blocker);
}

TEST(JobQueue, TheEndHookRunsBeforeTheEndIsSeen) {
    std::mutex mutex;
    std::vector<std::string> hooks;
    bool status_was_running_in_hook = false;
    // The hooks are made before the queue exists, so they reach it through this pointer, which is
    // set before the first submit.
    JobQueue* queue_seen = nullptr;
    uint64_t id = 0;
    JobQueue queue(
        [&](const JobStatus& job) {
            std::lock_guard<std::mutex> lock(mutex);
            hooks.push_back("before " + job.action);
        },
        [&](const JobStatus& job) {
            std::lock_guard<std::mutex> lock(mutex);
            hooks.push_back(std::string("after ") + state_name(job.state) + ": " + job.message);
            // Asks the queue from inside the end hook: `job` already carries the final state and
            // message, while status() must still say running.
            status_was_running_in_hook = queue_seen->status(id)->state == JobState::running;
        });
    queue_seen = &queue;
    {
        // The hooks take the same mutex, so holding it across submit() keeps the end hook from
        // reading `id` before it is assigned. This needs submit() to return without waiting for a
        // hook.
        std::lock_guard<std::mutex> lock(mutex);
        id = *queue.submit("check", [](JobContext&, std::string& message) {
            message = "the reader answers";
            return json::object();
        });
    }
    // Called with the mutex free: the hooks need it, and the job could not end while this thread
    // held it.
    ended(queue, id);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(hooks, (std::vector<std::string>{"before check", "after done: the reader answers"}));
    EXPECT_TRUE(status_was_running_in_hook);
}

TEST(JobQueue, ATransfersPaceIsMeasuredFromItsStartOnTheQueuesClock) {
    std::atomic<uint32_t> now{5000};
    Gate measured, finish;
    JobQueue queue(nullptr, nullptr, [&now] { return now.load(); });
    const uint64_t id = *queue.submit("read", [&](JobContext& context, std::string&) {
        now = 9000;
        context.progress(0, 1000);  // the transfer begins here, not at the job's start
        now = 10000;
        context.progress(250, 1000);
        measured.open();
        finish.wait();
        return json::object();
    });
    measured.wait();
    const json status = to_json(*queue.status(id));
    EXPECT_EQ(status["done"], 250);
    EXPECT_EQ(status["bytes_per_second"], 250);
    EXPECT_EQ(status["seconds_left"], 3);
    EXPECT_EQ(status["time_left"], "3 s");
    finish.open();
    EXPECT_EQ(ended(queue, id).state, JobState::done);
    EXPECT_EQ(to_json(*queue.status(id))["failure"], nullptr);
}

TEST(JobQueue, AFailureWithDetailsKeepsThemForThePage) {
    JobQueue queue;
    const uint64_t id = *queue.submit("present", [](JobContext&, std::string&) -> json {
        throw JobFailed("presenting the code: refused", json{{"stage", "present_code"}, {"attempts_left", 2}});
    });
    const JobStatus status = ended(queue, id);
    EXPECT_EQ(status.state, JobState::failed);
    EXPECT_EQ(status.message, "presenting the code: refused");
    EXPECT_EQ(to_json(status)["failure"]["attempts_left"], 2);
}
