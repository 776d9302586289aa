// Closing the file dialog helpers still open at the end: which children are ended, and how.
#include "ui/NativeDialogProcesses.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child shell that waits on a pipe of ours, under the command line `args` names (the script is
// inserted as its -c argument), and a thread that reaps it as the window layer's dialog thread does.
// With `blockTerm` it starts with SIGTERM blocked, as a helper started from a window-layer thread does.
class Child {
public:
    Child(const std::string& program, const std::string& script, const std::vector<std::string>& rest,
          bool blockTerm = false) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<std::string> text{program, "-c", script};
        text.insert(text.end(), rest.begin(), rest.end());
        std::vector<char*> argv;
        for (std::string& word : text) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (blockTerm) {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, SIGTERM);
            posix_spawnattr_setsigmask(&attributes, &blocked);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        }
        EXPECT_EQ(posix_spawn(&pid_, "/bin/sh", &actions, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input_ = fds[1];
        reaper_ = std::thread([this] {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            status_ = status;
            reaped_ = true;
        });
    }
    ~Child() {
        finish();
        reaper_.join();
    }

    // Ends the shell's wait, as the dialog's answer would.
    void finish() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }
    bool reaped() const { return reaped_.load(); }
    // Waits a moment for the reaping thread, which may store its result just after the helper is gone.
    bool awaitReaped() const {
        for (int i = 0; i < 100 && !reaped(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return reaped();
    }
    // The signal that ended it; 0 when it ended by itself or has not ended.
    int endedBy() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
    std::atomic<bool> reaped_{false};
    std::thread reaper_;
};

TEST(NativeDialogProcesses, EndsTheDialogHelpersAmongItsChildrenAndNoOtherChild) {
    Child willing("zenity", "read answer", {"--file-selection", "--directory"});
    Child stubborn("zenity", "trap '' TERM; read answer", {"--file-selection", "--save"});
    Child otherCommand("zenity", "read answer", {"--question"});
    Child otherProgram("worker", "read answer", {"--file-selection"});
    std::this_thread::sleep_for(100ms); // the shells have set their traps

    EXPECT_EQ(tavorn::ui::closeOpenNativeDialogs(300ms), 2);
    // Gone from the process table; the reaping thread stores its result a moment later.
    EXPECT_TRUE(willing.awaitReaped());
    EXPECT_EQ(willing.endedBy(), SIGTERM) << "asked first";
    EXPECT_TRUE(stubborn.awaitReaped());
    EXPECT_EQ(stubborn.endedBy(), SIGKILL) << "forced when the request is ignored";
    EXPECT_FALSE(otherCommand.reaped()) << "zenity showing no file selection is no dialog of ours";
    EXPECT_FALSE(otherProgram.reaped());

    EXPECT_EQ(tavorn::ui::closeOpenNativeDialogs(300ms), 0) << "none left";
    EXPECT_FALSE(otherCommand.reaped());
}

// A helper that SIGTERM cannot reach is forced at once rather than after the whole limit, so that an exit
// with a dialog open is as quick as one without.
TEST(NativeDialogProcesses, AHelperThatBlocksOrIgnoresSigtermEndsAtOnce) {
    struct Case {
        const char* name;
        const char* script;
        bool blockTerm;
    };
    const Case cases[] = {
        {"blocked, as inherited from a window-layer thread", "read answer", true},
        {"ignored", "trap '' TERM; read answer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child helper("zenity", c.script, {"--file-selection"}, c.blockTerm);
        std::this_thread::sleep_for(100ms); // the shell has set its trap
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(tavorn::ui::closeOpenNativeDialogs(), 1);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(helper.awaitReaped());
        EXPECT_EQ(helper.endedBy(), SIGKILL);
        EXPECT_LT(took, tavorn::ui::kDialogCloseLimit / 3) << "it waited for a request that cannot reach the helper";
    }
}

} // namespace
