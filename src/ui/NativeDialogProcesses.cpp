// Closing the native file dialog helpers still open when the program ends: found among this process's own
// children through /proc, checked and signalled through one handle each.

#include "ui/NativeDialogProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace tavorn::ui {

namespace {

// The process ids of this process's children; the kernel lists them per thread.
std::vector<pid_t> ownChildren() {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) {
            children.push_back(pid);
        }
    }
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

// A file of the process behind `folder` (its open /proc/<pid> folder). Fails once that process has
// ended and been reaped, even when its id has been given to another process since.
bool readProcessFile(int folder, const char* name, std::string& text) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    text.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ok = n == 0;
            break;
        }
    }
    ::close(fd);
    return ok;
}

// Whether the process behind `folder` is a running child of this process showing a zenity file
// selection, as the window layer starts its dialogs.
bool isOwnDialogHelper(int folder) {
    std::string stat;
    if (!readProcessFile(folder, "stat", stat)) {
        return false;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so fields count from its end.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return false;
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    char state = 0;
    pid_t parent = 0;
    if (!(fields >> state >> parent) || parent != ::getpid() || state == 'Z') {
        return false;
    }
    std::string commandLine;
    if (!readProcessFile(folder, "cmdline", commandLine)) {
        return false;
    }
    std::vector<std::string_view> args;
    for (std::size_t at = 0; at < commandLine.size();) {
        const std::size_t end = std::min(commandLine.find('\0', at), commandLine.size());
        args.emplace_back(commandLine.data() + at, end - at);
        at = end + 1;
    }
    return !args.empty() && std::filesystem::path(args.front()).filename() == "zenity" &&
        std::find(args.begin() + 1, args.end(), "--file-selection") != args.end();
}

// Whether the process behind `folder` blocks or ignores SIGTERM, so that asking it to end cannot reach it.
// A helper started from a thread of the window layer inherits that thread's blocked signals, SIGTERM
// among them. Read from its status file's "SigBlk" and "SigIgn" masks (hexadecimal, bit n - 1 for
// signal n); false when they cannot be read, so that the helper is asked first as any other.
bool deafToTerminate(int folder) {
    std::string status;
    if (!readProcessFile(folder, "status", status)) {
        return false;
    }
    std::istringstream lines(status);
    bool deaf = false;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string_view key(line.data(), colon);
        if (key != "SigBlk" && key != "SigIgn") {
            continue;
        }
        std::istringstream value(line.substr(colon + 1));
        unsigned long long mask = 0;
        if (value >> std::hex >> mask && (mask >> (SIGTERM - 1) & 1u) != 0) {
            deaf = true;
        }
    }
    return deaf;
}

struct Helper {
    pid_t pid = 0;
    int folder = -1; // the open /proc/<pid> folder: names this very process, whatever reuses its id later
    bool deaf = false; // SIGTERM cannot reach it: it is forced at once
};

// Signals the process behind the folder; a kernel without process handles gets the plain id.
void sendSignal(const Helper& helper, int number) {
    if (::syscall(SYS_pidfd_send_signal, helper.folder, number, nullptr, 0) != 0 && errno == ENOSYS) {
        ::kill(helper.pid, number);
    }
}

// Reaped: its folder holds nothing readable any more.
bool gone(const Helper& helper) {
    std::string stat;
    return !readProcessFile(helper.folder, "stat", stat);
}

// Waits until every helper is gone or `limit` has passed; true when all are gone.
bool awaitGone(const std::vector<Helper>& helpers, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::all_of(helpers.begin(), helpers.end(), gone)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int closeOpenNativeDialogs(std::chrono::milliseconds limit) {
    std::vector<Helper> helpers;
    for (const pid_t pid : ownChildren()) {
        const std::string path = "/proc/" + std::to_string(pid);
        const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            continue;
        }
        if (isOwnDialogHelper(folder)) {
            helpers.push_back({pid, folder, deafToTerminate(folder)});
        } else {
            ::close(folder);
        }
    }
    for (const Helper& helper : helpers) {
        sendSignal(helper, helper.deaf ? SIGKILL : SIGTERM);
    }
    if (!awaitGone(helpers, limit)) {
        for (const Helper& helper : helpers) {
            if (!gone(helper)) {
                sendSignal(helper, SIGKILL);
            }
        }
        awaitGone(helpers, limit);
    }
    for (const Helper& helper : helpers) {
        ::close(helper.folder);
    }
    return static_cast<int>(helpers.size());
}

} // namespace tavorn::ui
