// Library scan worker: takes the newest request, walks without the lock, publishes the result.
#include "library/LibraryScanService.h"

#include <exception>
#include <system_error>
#include <utility>

namespace tavorn::library {

namespace {
constexpr const char* kFolderMissingError = "Library folder does not exist or cannot be accessed.";
constexpr const char* kUnknownScanError = "Unknown error while scanning the karaoke library.";
constexpr std::size_t kErrorTextCapacity = 128;
} // namespace

LibraryScanService::~LibraryScanService() { stop(); }

void LibraryScanService::start() { jobs.start(1, [this] { workerLoop(); }); }

std::uint64_t LibraryScanService::request(std::filesystem::path root) {
    const std::uint64_t requestId = jobs.takeRequestId();
    jobs.push(WorkItem{requestId, std::move(root)}, common::QueuePlacement::ReplaceWithResults);
    return requestId;
}

bool LibraryScanService::poll(LibraryScanResult& out) { return jobs.poll(out); }

void LibraryScanService::stop() {
    jobs.stop([this] { scanning_.store(false); });
}

void LibraryScanService::runScan(const WorkItem& item, LibraryScanResult& result) {
    try {
        // Room for the error texts up front, so that wording a failure needs no allocation.
        result.error.reserve(kErrorTextCapacity);
        result.root = item.root;
        std::error_code ec;
        const std::filesystem::file_type type =
            item.root.empty() ? std::filesystem::file_type::not_found : std::filesystem::status(item.root, ec).type();
        if (type == std::filesystem::file_type::none || type == std::filesystem::file_type::not_found) {
            result.error = kFolderMissingError;
            return;
        }
        result.songs = scanner.scan(item.root, [this](std::uint64_t files, std::uint64_t pairs) {
            filesChecked_.store(files, std::memory_order_relaxed);
            pairsFound_.store(pairs, std::memory_order_relaxed);
        });
    } catch (const std::exception& e) {
        result.songs.clear();
        result.error = e.what();
    } catch (...) {
        result.songs.clear();
        result.error = kUnknownScanError;
    }
}

void LibraryScanService::workerLoop() {
    const auto scanStarts = [this] {
        filesChecked_.store(0, std::memory_order_relaxed);
        pairsFound_.store(0, std::memory_order_relaxed);
        scanning_.store(true);
    };
    const auto scanEnds = [this] { scanning_.store(false); };
    for (WorkItem item; jobs.take(item, scanStarts);) {
        LibraryScanResult result;
        result.requestId = item.requestId;
        try {
            runScan(item, result);
        } catch (...) {
            // Only a long exception text that found no memory gets here; the reserved room holds this one.
            result.songs.clear();
            result.error = kUnknownScanError;
        }

        try {
            jobs.publish(std::move(result), jobs.kUnlimited, scanEnds);
        } catch (...) {
            // No memory to queue the result: the scan is lost, the worker keeps serving.
        }
    }
}

} // namespace tavorn::library
