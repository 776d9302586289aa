/*
 * Tests LibraryScanService through its public calls: request() hands out identifiers that rise by
 * one, start() and stop() run and halt a worker, poll() hands out a finished result, and
 * filesChecked(), pairsFound() and scanning() report on the walk. A fixture builds two trees once
 * per suite and every test reuses them. Tests wait through waitForResult and waitUntil rather than
 * fixed sleeps. Several tests rely on the file count advancing in steps of 128 during a walk,
 * which is how they tell that a scan was still running when they acted.
 */
#include "library/LibraryScanService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "support/FolderTree.h"
#include "support/ServiceWait.h"

namespace fs = std::filesystem;
using tavorn::library::LibraryScanResult;
using tavorn::library::LibraryScanService;
using namespace tavorn::test;

namespace {

// The exact text expected for roots that are missing, empty or cannot be reached; results are
// compared with it character for character.
const char* const kMissingFolder = "Library folder does not exist or cannot be accessed.";

// Two small libraries, and one large enough that a scan is still walking when the test acts on it.
class LibraryScanServiceTest : public ::testing::Test {
protected:
    // The small tree holds three pairs, one in "one" and two in "two", plus a text file that pairs
    // with nothing.
    static void SetUpTestSuite() {
        small = std::make_unique<FolderTree>("service");
        small->file("one/A - One.mp3");
        small->file("one/A - One.cdg");
        small->file("two/B - Two.mp3");
        small->file("two/B - Two.cdg");
        small->file("two/C - Three.mp3");
        small->file("two/C - Three.cdg");
        small->file("plain.txt");
        large = std::make_unique<FolderTree>("service-large");
        // 40 folders of 125 stems make 5000 pairs in 10000 files, the figures the large-scan tests
        // expect.
        for (int folder = 0; folder < 40; ++folder) {
            for (int i = 0; i < 125; ++i) {
                const std::string stem = 'f' + std::to_string(folder) + "/s" + std::to_string(i);
                large->file(stem + ".mp3");
                large->file(stem + ".cdg");
            }
        }
    }
    // Destroys both trees when the last test of the suite has run.
    static void TearDownTestSuite() {
        small.reset();
        large.reset();
    }
    static inline std::unique_ptr<FolderTree> small;
    static inline std::unique_ptr<FolderTree> large;
};

} // namespace

// Requests made before start() are queued, not scanned; once the worker runs, only the newer one
// ("two") is served.
TEST_F(LibraryScanServiceTest, RequestBeforeStartWaitsAndOnlyTheNewestIsScanned) {
    LibraryScanService service;
    const std::uint64_t first = service.request(small->root / "one");
    const std::uint64_t second = service.request(small->root / "two");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // Gives any stray worker thread a chance to run, so the failing poll below shows that nothing
    // scans before start().
    std::this_thread::yield();
    LibraryScanResult out;
    EXPECT_FALSE(service.poll(out));

    service.start();
    ASSERT_TRUE(waitForResult(service, out));
    EXPECT_EQ(out.requestId, second);
    EXPECT_EQ(out.root, small->root / "two");
    EXPECT_TRUE(out.error.empty());
    ASSERT_EQ(out.songs.size(), 2u);
    EXPECT_EQ(out.songs[0].artist, "B");
    EXPECT_EQ(out.songs[1].artist, "C");
    // Four files means only "two" was walked; "one" was never scanned.
    EXPECT_EQ(service.filesChecked(), 4u);
    EXPECT_EQ(service.pairsFound(), 2u);
    // Once the worker is idle no second result may appear, proving the superseded first request
    // produced nothing.
    EXPECT_TRUE(waitUntil([&] { return !service.scanning(); }));
    EXPECT_FALSE(service.poll(out));
}

// A poll that finds no result must not touch its argument, so fields set beforehand survive.
TEST_F(LibraryScanServiceTest, PollWithoutResultLeavesItsArgumentAlone) {
    LibraryScanService service;
    service.start();
    LibraryScanResult out;
    out.requestId = 42;
    out.error = "kept";
    EXPECT_FALSE(service.poll(out));
    EXPECT_EQ(out.requestId, 42u);
    EXPECT_EQ(out.error, "kept");
}

TEST_F(LibraryScanServiceTest, ErrorTextsForRootsThatCannotBeScanned) {
    struct Case {
        const char* name;
        fs::path root;
        const char* error;
        std::size_t songs;
    };
    // A missing folder and an empty path give the error text; a plain file is no error but holds
    // no songs; the whole library gives three songs, with plain.txt ignored.
    const Case cases[] = {
        {"missing folder", small->root / "missing", kMissingFolder, 0},
        {"empty path", fs::path(), kMissingFolder, 0},
        {"plain file", small->root / "plain.txt", "", 0},
        {"whole library", small->root, "", 3},
    };
    LibraryScanService service;
    service.start();
    for (const Case& c : cases) {
        const std::uint64_t id = service.request(c.root);
        LibraryScanResult out;
        ASSERT_TRUE(waitForResult(service, out)) << c.name;
        EXPECT_EQ(out.requestId, id) << c.name;
        EXPECT_EQ(out.error, c.error) << c.name;
        EXPECT_EQ(out.songs.size(), c.songs) << c.name;
        // For roots that yield nothing, pairsFound must read 0 once the worker goes idle.
        if (c.songs == 0) {
            EXPECT_TRUE(waitUntil([&] { return !service.scanning(); }));
            EXPECT_EQ(service.pairsFound(), 0u) << c.name;
        }
    }
}

// Under an unprivileged user, "fence/inner" cannot be reached and reports the missing-folder text
// with no songs, and the following request for "ok" still returns one song, so the worker keeps
// serving.
TEST_F(LibraryScanServiceTest, UnreadableRootIsReportedAndTheWorkerGoesOn) {
    FolderTree tree("service-perms", FolderTree::Reach::Everyone);
    if (!tavorn::test::reachableByEveryone(tree.root))
        GTEST_SKIP() << "no unprivileged user can reach " << tree.root;
    tree.file("fence/inner/a.mp3");
    tree.file("ok/a.mp3");
    tree.file("ok/a.cdg");
    // Without execute bits "fence" can be listed but not entered by anyone lacking privileges.
    fs::permissions(tree.root / "fence", fs::perms::owner_read | fs::perms::others_read);
    // Each result is written as "error|songs;", so the two requests give one string compared at
    // the end.
    const auto report = tavorn::test::runUnprivileged([&]() -> std::string {
        LibraryScanService service;
        service.start();
        std::string out;
        for (const fs::path& root : {tree.root / "fence" / "inner", tree.root / "ok"}) {
            service.request(root);
            LibraryScanResult result;
            if (!waitForResult(service, result))
                return "timeout";
            out += result.error + "|" + std::to_string(result.songs.size()) + ";";
        }
        return out;
    });
    if (!report)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(*report, std::string(kMissingFolder) + "|0;|1;");
}

// The second request arrives while the large walk runs; the running scan must still be delivered
// first, followed by the small one.
TEST_F(LibraryScanServiceTest, RequestDuringAScanDeliversTheRunningScanFirst) {
    LibraryScanService service;
    service.start();
    const std::uint64_t first = service.request(large->root);
    ASSERT_TRUE(waitUntil([&] { return service.filesChecked() >= 128; }));
    const std::uint64_t second = service.request(small->root);
    // A periodic count read after the request proves the large walk was still running when it came.
    const std::uint64_t filesAfterRequest = service.filesChecked();
    // A final count is never a multiple of 128, since 10000 = 78 × 128 + 16, so a count of 10000
    // or one that is no multiple of 128 means the large walk had already ended.
    if (filesAfterRequest % 128 != 0 || filesAfterRequest == 0 || filesAfterRequest >= 10000) {
        GTEST_SKIP() << "the large scan ended before the second request (" << filesAfterRequest << " files)";
    }

    LibraryScanResult out;
    ASSERT_TRUE(waitForResult(service, out));
    EXPECT_EQ(out.requestId, first);
    EXPECT_EQ(out.songs.size(), 5000u);
    ASSERT_TRUE(waitForResult(service, out));
    EXPECT_EQ(out.requestId, second);
    EXPECT_EQ(out.songs.size(), 3u);
}

// The result for "one" is finished but not collected when the second request comes, and it must be
// discarded so the first poll returns the second request.
TEST_F(LibraryScanServiceTest, NewRequestDropsResultsNotYetCollected) {
    LibraryScanService service;
    service.start();
    service.request(small->root / "one");
    // Idle with one pair found means the walk of "one" is done and its result is waiting.
    ASSERT_TRUE(waitUntil([&] { return !service.scanning() && service.pairsFound() == 1; }));
    const std::uint64_t second = service.request(small->root / "two");
    LibraryScanResult out;
    ASSERT_TRUE(waitForResult(service, out));
    EXPECT_EQ(out.requestId, second);
}

// stop() on a service that never started must do nothing, and a second start() in a row must be
// harmless.
TEST_F(LibraryScanServiceTest, StopWaitsForTheWalkAndDropsItsResult) {
    LibraryScanService service;
    service.stop(); // not running: nothing happens
    service.start();
    service.start();
    EXPECT_EQ(service.request(large->root), 1u);
    ASSERT_TRUE(waitUntil([&] { return service.filesChecked() >= 128; }));
    // stop() returns only after the walk has ended: scanning() is already false and the
    // interrupted result is never delivered.
    service.stop();
    EXPECT_FALSE(service.scanning());
    LibraryScanResult out;
    EXPECT_FALSE(service.poll(out));
    const std::uint64_t filesAfterStop = service.filesChecked();
    EXPECT_GE(filesAfterStop, 128u);
    // After stop the count is either a periodic value (a multiple of 128) or the full 10000, if
    // the walk finished before stop took effect.
    EXPECT_EQ(filesAfterStop % 128 == 0 || filesAfterStop == 10000u, true);

    // Restarting continues the identifiers and serves again.
    service.start();
    const std::uint64_t next = service.request(small->root);
    // Identifiers carry on across stop and start: the request after restart is 2, not 1.
    EXPECT_EQ(next, 2u);
    ASSERT_TRUE(waitForResult(service, out));
    EXPECT_EQ(out.requestId, next);
    EXPECT_EQ(out.songs.size(), 3u);
}
