// Runs the built program as a child process with its own HOME, XDG folders and working folder, its
// standard error kept in a file, and waits for it with a deadline.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tavorn::test {

// Owns one child process from spawn to reaping: the constructor spawns it, signal and waitExit act
// only while running() holds, and the destructor kills and reaps any child not yet collected.
class ProgramRun {
public:
    // Starts `program` with `args`, in `workDir`, with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside
    // `home`; `extraEnv` entries override the inherited environment.
    ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& home, const std::filesystem::path& workDir,
               const std::map<std::string, std::string>& extraEnv = {})
        : stderrPath_(home / "stderr.txt") {
        // Each inherited entry is split at its first '='; an entry without '=' is skipped.
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (eq != nullptr) {
                env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
            }
        }
        // These three replace any inherited values, but an extraEnv entry with the same key still
        // wins over them.
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_DATA_HOME"] = (home / ".local" / "share").string();
        for (const auto& [key, value] : extraEnv) {
            env[key] = value;
        }
        // The char pointers in envp point into these strings, so envText must not change or go out
        // of scope before posix_spawn has run.
        std::vector<std::string> envText;
        for (const auto& [key, value] : env) {
            envText.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& text : envText) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);

        // The program's own path becomes argv[0], followed by the given arguments.
        std::vector<std::string> argText{program.string()};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& text : argText) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output is discarded; standard error goes to a file created or truncated with
        // mode 0600, so each run starts with an empty log.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The child changes into workDir before the exec, so the test's own working folder stays
        // as it was.
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        started_ = std::chrono::steady_clock::now();
        // When the spawn fails, pid_ stays -1, so running() is false: signal does nothing, the
        // destructor does nothing, and waitExit returns -1 at once.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    // Killing and then waiting reaps the child, so no zombie is left behind after the test.
    ~ProgramRun() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t pid() const { return pid_; }
    std::chrono::steady_clock::time_point started() const { return started_; }
    bool running() const { return pid_ > 0 && !exited_; }

    void signal(int number) const {
        if (running()) {
            ::kill(pid_, number);
        }
    }

    // Waits for the process to end; returns its exit code, or -1 when it did not end in time or died
    // by a signal.
    int waitExit(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        // The child is polled every 20 ms with WNOHANG. A run that exits with 3 returns 3; a run
        // that ends by a signal returns -1 with exited_ set. When the deadline passes, -1 comes
        // back and exited_ stays false, so a later call can still collect the exit.
        while (running()) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exited_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exitCode_;
    }

    // Reads whatever the file holds at the time of the call, so it can also be used while the
    // child is still running.
    std::string stderrText() const {
        std::ifstream in(stderrPath_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path stderrPath_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::chrono::steady_clock::time_point started_;
};

// Occurrences of `needle` in `text`.
inline int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search resumes after the end of each match, so overlapping matches are not counted:
    // "aaa" holds "aa" once.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

} // namespace tavorn::test
