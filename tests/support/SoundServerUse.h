// The tests that need the test environment's sound server say so. Each adds a line to the file that
// TAVORN_SOUND_TESTS names, "<test name> <when its test program started>" (seconds since the epoch);
// with CTest's duration of the test, that places the test's run against the times the server was lost.
// scripts/run-suite.sh runs a failed test once more only when it said so and was running while the
// server was gone.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavorn::test {

inline double secondsSinceEpoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Taken as the test program starts; CTest runs each test in a program run of its own.
inline const double kTestProgramStarted = secondsSinceEpoch();

// Says that the running test needs the sound server.
inline void usesSoundServer() {
    const char* file = std::getenv("TAVORN_SOUND_TESTS");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (file == nullptr || *file == '\0' || test == nullptr) {
        return;
    }
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    char started[32];
    std::snprintf(started, sizeof started, " %.3f\n", kTestProgramStarted);
    const std::string line = name + started;
    // One write of one short line to a file opened for appending: tests running side by side never
    // mix their lines.
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, line.data(), line.size());
        static_cast<void>(written);
        ::close(fd);
    }
}

} // namespace tavorn::test

// In a test body or a fixture's SetUp (GoogleTest included first): skips the test outside the test
// environment, and says that it needs the sound server.
#define TAVORN_REQUIRE_SOUND_SERVER()                                                                                  \
    do {                                                                                                               \
        if (std::getenv("PULSE_SERVER") == nullptr) {                                                                  \
            GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/test-env.sh";                                  \
        }                                                                                                              \
        ::tavorn::test::usesSoundServer();                                                                             \
    } while (false)
