// The scan worker survives an exception thrown inside a scan. Allocation failure is the exception a real
// scan can meet, so this program replaces operator new to fail on the worker thread when asked to.
#include "library/LibraryScanService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/FolderTree.h"
#include "support/ServiceWait.h"

namespace {
std::atomic<int> failWorkerAllocations{0};
thread_local bool onTestThread = false;
} // namespace

void* operator new(std::size_t size) {
    if (!onTestThread && failWorkerAllocations.load() > 0 && failWorkerAllocations.fetch_sub(1) > 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using tavorn::library::LibraryScanResult;
using tavorn::library::LibraryScanService;

TEST(LibraryScanServiceFailure, ExceptionInsideAScanBecomesTheErrorAndTheWorkerGoesOn) {
    onTestThread = true;
    tavorn::test::FolderTree tree("service-failure");
    tree.file("a long enough folder name/x.mp3");
    tree.file("a long enough folder name/x.cdg");

    LibraryScanService service;
    service.start();

    failWorkerAllocations = 1;
    const std::uint64_t failing = service.request(tree.root);
    LibraryScanResult out;
    ASSERT_TRUE(tavorn::test::waitForResult(service, out));
    EXPECT_EQ(out.requestId, failing);
    EXPECT_EQ(out.error, std::bad_alloc().what());
    EXPECT_TRUE(out.songs.empty());
    EXPECT_EQ(failWorkerAllocations.load(), 0);

    const std::uint64_t next = service.request(tree.root);
    ASSERT_TRUE(tavorn::test::waitForResult(service, out));
    EXPECT_EQ(out.requestId, next);
    EXPECT_TRUE(out.error.empty());
    EXPECT_EQ(out.songs.size(), 1u);
}
