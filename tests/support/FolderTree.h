// Test fixture: a fresh folder under TAVORN_TEST_TMP filled with files, folders and links, removed afterwards.
// Also runs a check without root privileges so that permission-denied folders are real when tests run as root;
// a tree for such a check is made where that user can reach it (FolderTree::Reach::Everyone).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace tavorn::test {

class FolderTree {
public:
    // Owner: under the test folder, which may sit anywhere (a checkout under a folder of mode 700).
    // Everyone: a fresh folder of its own under /tmp, whose every ancestor any user may enter, for the
    // checks that runUnprivileged runs.
    enum class Reach { Owner, Everyone };

    explicit FolderTree(const std::string& name, Reach reach = Reach::Owner) {
        if (reach == Reach::Everyone) {
            std::string pattern = "/tmp/tavorn-" + name + "-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
            }
            root = pattern;
        } else {
            static std::atomic<int> counter{0};
#ifdef TAVORN_TEST_TMP
            const std::filesystem::path base = TAVORN_TEST_TMP;
#else
            const std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
            root = base / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root);
        }
        // Readable by an unprivileged user, for the permission checks.
        std::filesystem::permissions(root,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
    }
    ~FolderTree() {
        std::error_code ec;
        // Give back every permission first so that the removal can enter each folder.
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(root, ec);
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // Creates an empty file (and its folders) at a path relative to the root.
    std::filesystem::path file(const std::string& relative) const {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).put('\0');
        return path;
    }
    std::filesystem::path folder(const std::string& relative) const {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path);
        return path;
    }
    // A symbolic link at relative pointing at target (taken literally, may dangle).
    std::filesystem::path link(const std::string& relative, const std::filesystem::path& target) const {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::create_symlink(target, path);
        return path;
    }

    std::filesystem::path root;
};

// True when a user other than the owner may enter `path`: every folder from the file system's root down
// to it is searchable by others.
inline bool reachableByEveryone(const std::filesystem::path& path) {
    std::filesystem::path at;
    for (const std::filesystem::path& part : std::filesystem::absolute(path)) {
        at /= part;
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
}

// Runs check as an unprivileged user (a child process with uid/gid nobody when we are root) and returns
// the text it produced, or nothing when the privileges could not be dropped.
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& check) {
    if (::geteuid() != 0)
        return check();
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        std::string out;
        try {
            out = check();
        } catch (...) {
            out = "unexpected exception";
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                ::_exit(4);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

} // namespace tavorn::test
