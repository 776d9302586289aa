// The request queue, worker threads and result list that every background service is built on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavorn::common {

// Where a new request joins the queue.
enum class QueuePlacement {
    Back, // behind every waiting request
    Front, // ahead of every waiting request
    Replace, // in place of every waiting request
    ReplaceWithResults, // in place of every waiting request and every result not yet collected
};

// One mutex and one condition variable guard the requests not yet taken (`pending`) and the results not yet
// collected (`results`, oldest first). Request identifiers count from 1 for the life of the object, so 0 never
// names a request. The owner thread calls start, stop and the request-side operations; the workers run the
// body given to start, which takes requests with `take` and hands its answers back with `publish`.
// Whatever the queue drops is moved out under the mutex and released after it is unlocked: a result may hold
// the last reference to a big buffer, and the owner's thread must never wait on the mutex while it is freed.
template <class Request, class Result>
class BackgroundQueue {
public:
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    BackgroundQueue() = default;
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;
    ~BackgroundQueue() { stop(); }

    // Owner thread. Creates workerCount threads running body; false, and nothing happens, while running.
    template <class Body>
    bool start(std::size_t workerCount, Body body) {
        std::lock_guard lock(mutex);
        if (running)
            return false;
        stopRequested = false;
        running = true;
        try {
            for (std::size_t i = 0; i < workerCount; ++i)
                workers.emplace_back(body);
        } catch (...) {
            running = !workers.empty(); // the workers already made serve on, and stop joins them
            throw;
        }
        return true;
    }

    // Owner thread. When running: drops the queue, wakes and joins the workers (each finishes what it holds),
    // then under the mutex drops the results, runs stopped() and clears the flags. False when not running.
    // What stopped() drops must be moved into the caller's hands, to be released after stop returns.
    template <class Stopped>
    bool stop(Stopped stopped) {
        Dropped dropped;
        std::vector<std::thread> joining;
        {
            std::lock_guard lock(mutex);
            if (!running)
                return false;
            stopRequested = true;
            dropped.requests.swap(pending);
            joining.swap(workers);
        }
        condition.notify_all();
        for (std::thread& worker : joining)
            worker.join();
        std::lock_guard lock(mutex);
        dropped.results.swap(results);
        stopped();
        stopRequested = false;
        running = false;
        return true;
    }
    bool stop() {
        return stop([] {});
    }

    // Owner thread. The identifier of a new request.
    std::uint64_t takeRequestId() { return nextRequestId.fetch_add(1); }
    // Any thread. The identifier handed out last; 0 before the first request.
    std::uint64_t newestRequestId() const { return nextRequestId.load() - 1; }

    // Owner thread. Queues request and wakes one worker; requests made before start wait for it.
    void push(Request request, QueuePlacement placement) {
        Dropped dropped;
        {
            std::lock_guard lock(mutex);
            if (placement == QueuePlacement::ReplaceWithResults)
                dropped.results.swap(results);
            if (placement == QueuePlacement::Replace || placement == QueuePlacement::ReplaceWithResults)
                dropped.requests.swap(pending);
            pushLocked(std::move(request), placement == QueuePlacement::Front);
        }
        wakeOne();
    }
    // Owner thread. Moves the oldest result into out; false (out untouched) when none waits. What out held
    // before is released after the mutex is unlocked.
    bool poll(Result& out) {
        Result taken;
        {
            std::lock_guard lock(mutex);
            if (results.empty())
                return false;
            taken = std::move(results.front());
            results.pop_front();
        }
        out = std::move(taken);
        return true;
    }
    // Owner thread. Drops the queued requests; requests already taken go on.
    void clearQueued() {
        Dropped dropped;
        std::lock_guard lock(mutex);
        dropped.requests.swap(pending);
    }
    // Owner thread. Drops the queued requests and the results not yet collected.
    void clearQueuedAndResults() {
        Dropped dropped;
        std::lock_guard lock(mutex);
        dropped.requests.swap(pending);
        dropped.results.swap(results);
    }
    // Any thread. Requests waiting in the queue, not those taken.
    std::size_t queued() const {
        std::lock_guard lock(mutex);
        return pending.size();
    }

    // Runs f() under the mutex, for state of the owner's that the mutex guards as well.
    template <class F>
    decltype(auto) withLock(F&& f) const {
        std::lock_guard lock(mutex);
        return f();
    }
    // Inside withLock only: queues request first or at the back, without waking a worker.
    void pushLocked(Request request, bool first) {
        if (first)
            pending.push_front(std::move(request));
        else
            pending.push_back(std::move(request));
    }
    // Inside withLock only: appends a result that needed no worker.
    void answerLocked(Result result) { results.push_back(std::move(result)); }
    // Wakes one worker; for a request queued inside withLock, once the mutex is released.
    void wakeOne() { condition.notify_one(); }

    // Worker thread. Waits for a request and moves the oldest into request, running taken() under the mutex
    // as it leaves the queue; false when the service stops.
    template <class Taken>
    bool take(Request& request, Taken taken) {
        std::unique_lock lock(mutex);
        condition.wait(lock, [this] { return stopRequested.load() || !pending.empty(); });
        if (stopRequested)
            return false;
        request = std::move(pending.front());
        pending.pop_front();
        taken();
        return true;
    }
    bool take(Request& request) {
        return take(request, [] {});
    }
    // Worker thread. Under the mutex runs locked(), then appends result unless the service stops, first
    // dropping the oldest waiting result when maxWaiting already wait. A result not appended is left in the
    // caller's hands, and so must be whatever locked() drops.
    template <class Locked>
    void publish(Result&& result, std::size_t maxWaiting, Locked locked) {
        Result oldest;
        std::lock_guard lock(mutex);
        locked();
        if (stopRequested)
            return;
        if (!results.empty() && results.size() >= maxWaiting) {
            oldest = std::move(results.front());
            results.pop_front();
        }
        results.push_back(std::move(result));
    }
    void publish(Result&& result, std::size_t maxWaiting = kUnlimited) {
        publish(std::move(result), maxWaiting, [] {});
    }
    // Any thread. Whether stop asked the workers to end; a long job reads it between its steps.
    bool stopping() const { return stopRequested.load(); }

private:
    // Lists taken out under the mutex; declared before the lock, they are released after it is unlocked.
    struct Dropped {
        std::deque<Request> requests;
        std::deque<Result> results;
    };

    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<Request> pending;
    std::deque<Result> results;
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> nextRequestId{1};
    std::atomic<bool> stopRequested{false}; // set under the mutex; also read without it by long jobs
    bool running = false;
};

} // namespace tavorn::common
