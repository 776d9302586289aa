// SIGTERM and SIGINT as the graphical run takes them: each case runs in a process of its own (a death
// test), raises the signals there and says, by how that process ends, what they did.
#include "app/ShutdownSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

using tavorn::app::installShutdownSignalHandlers;
using tavorn::app::shutdownSettingsWritten;
using tavorn::app::shutdownSignalled;

// Writes a word to standard error, where the death test's pattern looks for it. Safe after a signal.
void say(const char* word) { [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, word, std::strlen(word)); }

// Ends the case's process with a code that says what went wrong, after `word` when all went well.
[[noreturn]] void leave(bool ok, const char* word) {
    if (ok) {
        say(word);
    }
    ::_exit(ok ? 0 : 3);
}

TEST(ShutdownSignalsDeathTest, TheFirstSignalAsksForTheShutdownAndAFurtherSigtermChangesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int first : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(first == SIGTERM ? "SIGTERM" : "SIGINT");
        EXPECT_EXIT(
            {
                installShutdownSignalHandlers();
                const bool quiet = !shutdownSignalled();
                ::raise(first);
                const bool asked = shutdownSignalled();
                ::raise(SIGTERM);
                shutdownSettingsWritten();
                ::raise(SIGTERM);
                leave(quiet && asked, "shut down");
            },
            ::testing::ExitedWithCode(0), "shut down");
    }
}

// A second SIGINT ends the process early, but never before the last settings are written.
TEST(ShutdownSignalsDeathTest, ASecondSigintEndsTheProcessOnceTheSettingsAreWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int first;
        bool writtenBeforeTheSecond;
    };
    const Case cases[] = {
        {"during the shutdown's first steps: it waits for the write", SIGINT, false},
        {"after the write: at once", SIGINT, true},
        {"after a SIGTERM", SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                installShutdownSignalHandlers();
                ::raise(c.first);
                if (c.writtenBeforeTheSecond) {
                    shutdownSettingsWritten();
                    say("written;");
                    ::raise(SIGINT);
                } else {
                    ::raise(SIGINT);
                    say("alive until the write;");
                    shutdownSettingsWritten();
                }
                leave(false, "");
            },
            ::testing::KilledBySignal(SIGINT), c.writtenBeforeTheSecond ? "written;" : "alive until the write;");
    }
}

// A signal that the starter set to be ignored (a background job's SIGINT) stays ignored.
TEST(ShutdownSignalsDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            installShutdownSignalHandlers();
            ::raise(SIGINT);
            const bool ignored = !shutdownSignalled();
            ::raise(SIGTERM);
            leave(ignored && shutdownSignalled(), "ignored");
        },
        ::testing::ExitedWithCode(0), "ignored");
}

} // namespace
