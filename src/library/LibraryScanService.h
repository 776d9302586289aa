// Background library scans on one worker thread, with progress counters for the operator window.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/BackgroundQueue.h"
#include "library/LibraryScanner.h"

namespace tavorn::library {

// The answer to one scan request.
struct LibraryScanResult {
    std::uint64_t requestId = 0;
    std::filesystem::path root; // as passed to request
    std::vector<Song> songs; // sorted; empty whenever error is set
    std::string error; // empty on success
};

// Runs LibraryScanner::scan on its worker. A new request replaces every queued request and every
// result not yet collected; a scan already running finishes and still delivers its result.
// All operations are for the owner's (main) thread; the progress accessors may be read from any thread.
class LibraryScanService {
public:
    struct WorkItem {
        std::uint64_t requestId = 0;
        std::filesystem::path root;
    };

    LibraryScanService() = default;
    ~LibraryScanService();
    LibraryScanService(const LibraryScanService&) = delete;
    LibraryScanService& operator=(const LibraryScanService&) = delete;

    // Main thread. Starts the worker; nothing when it already runs.
    void start();
    // Main thread. Queues a scan of root and returns its identifier (1, 2, 3, ...). Never waits for a walk.
    std::uint64_t request(std::filesystem::path root);
    // Main thread. Moves the oldest finished result into out; false (out untouched) when none waits.
    bool poll(LibraryScanResult& out);
    // Main thread. Waits for a walk in progress, drops its result and everything queued.
    void stop();

    // Lock-free progress, for display only.
    bool scanning() const { return scanning_.load(std::memory_order_relaxed); }
    std::uint64_t filesChecked() const { return filesChecked_.load(std::memory_order_relaxed); }
    std::uint64_t pairsFound() const { return pairsFound_.load(std::memory_order_relaxed); }

private:
    void workerLoop();
    void runScan(const WorkItem& item, LibraryScanResult& result);

    LibraryScanner scanner;
    common::BackgroundQueue<WorkItem, LibraryScanResult> jobs; // a request replaces queued requests and results
    std::atomic<bool> scanning_{false}; // written under the queue's mutex
    std::atomic<std::uint64_t> filesChecked_{0};
    std::atomic<std::uint64_t> pairsFound_{0};
};

} // namespace tavorn::library
