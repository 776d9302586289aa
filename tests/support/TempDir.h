// A fresh temporary folder of a test, removed with its contents at the end.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tavorn::test {

// A fresh folder below TAVORN_TEST_TMP (or the system temp folder), removed with its contents.
class TempDir {
public:
    explicit TempDir(const std::string& stem = "tones") {
#ifdef TAVORN_TEST_TMP
        const std::filesystem::path base = TAVORN_TEST_TMP;
#else
        const std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
        std::filesystem::create_directories(base);
        std::random_device seed;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = base / (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate)) {
                root = candidate;
                return;
            }
        }
        root = base / (stem + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

} // namespace tavorn::test
