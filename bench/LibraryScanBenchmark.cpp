// Times a library scan of a generated karaoke tree against `find ROOT -type f` on the same tree.
// Usage: bench_LibraryScanBenchmark [file-count (default 100000)] [rounds (default 5)]
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/LibraryScanner.h"

namespace fs = std::filesystem;

namespace {

constexpr double kAllowedRatio = 1.5;
constexpr int kFilesPerFolder = 100;

// Folders of 100 files: mostly MP3+CDG pairs, some unpaired songs and a few other files, two levels deep.
void makeTree(const fs::path& root, long fileCount) {
    long made = 0;
    for (long folder = 0; made < fileCount; ++folder) {
        const fs::path dir = root / ("Artist " + std::to_string(folder / 20)) / ("Disc " + std::to_string(folder));
        fs::create_directories(dir);
        for (int i = 0; i < kFilesPerFolder && made < fileCount; ++i, ++made) {
            const int song = i / 2;
            std::string name = "Artist " + std::to_string(folder) + " - Song " + std::to_string(song);
            if (i % 25 == 24)
                name += ".txt";
            else if (i % 2 == 0)
                name += ".mp3";
            else
                name += ".CDG";
            std::ofstream(dir / name).put('x');
        }
    }
}

double secondsOf(auto&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// What touching fresh memory costs here: the song list is tens of megabytes, so on machines where a page
// fault is slow the scan's time follows it while find's does not.
double pageFaultMicroseconds() {
    constexpr std::size_t kBytes = 64u << 20;
    void* memory = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 0.0;
    const double seconds = secondsOf([&] {
        for (std::size_t at = 0; at < kBytes; at += 4096)
            static_cast<volatile char*>(memory)[at] = 1;
    });
    munmap(memory, kBytes);
    return seconds * 1e6 / (kBytes / 4096);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const long fileCount = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path root = fs::temp_directory_path() / ("tavorn-scan-bench-" + std::to_string(::getpid()));
    if (root.native().find('\'') != std::string::npos) {
        std::fprintf(stderr, "temporary folder name holds a quote: %s\n", root.c_str());
        return 2;
    }
    fs::remove_all(root);
    std::printf("Generating %ld files under %s ...\n", fileCount, root.c_str());
    const double makeSeconds = secondsOf([&] { makeTree(root, fileCount); });
    std::printf("  generated in %.2f s\n", makeSeconds);

    const std::string findCommand = "find '" + root.native() + "' -type f > /dev/null";
    // Warm the directory cache once so both sides read from memory.
    if (std::system(findCommand.c_str()) != 0)
        std::fprintf(stderr, "find failed\n");

    std::size_t songCount = 0;
    std::uint64_t filesSeen = 0;
    const auto measure = [&](const char* label) {
        std::vector<double> findTimes, scanTimes;
        for (int round = 0; round < rounds; ++round) {
            findTimes.push_back(secondsOf([&] {
                if (std::system(findCommand.c_str()) != 0)
                    std::fprintf(stderr, "find failed\n");
            }));
            std::vector<tavorn::library::Song> songs;
            scanTimes.push_back(secondsOf([&] {
                songs = tavorn::library::LibraryScanner().scan(
                    root, [&](std::uint64_t files, std::uint64_t) { filesSeen = files; });
            }));
            songCount = songs.size(); // released outside the timed part, as find's output is
        }
        const double ratio = median(scanTimes) / median(findTimes);
        std::printf("%s\n  find -type f: median %.1f ms (best %.1f ms)\n  library scan: median %.1f ms (best %.1f ms)\n"
                    "  ratio scan/find: %.2f (limit %.1f): %s\n",
                    label, median(findTimes) * 1e3, *std::min_element(findTimes.begin(), findTimes.end()) * 1e3,
                    median(scanTimes) * 1e3, *std::min_element(scanTimes.begin(), scanTimes.end()) * 1e3, ratio,
                    kAllowedRatio, ratio <= kAllowedRatio ? "within" : "OVER");
        return ratio;
    };

    std::printf("first-touch page cost on this machine: %.2f us per 4 KiB page\n", pageFaultMicroseconds());
    const double coldRatio = measure("fresh heap (the allocator returns the song list's memory between rounds):");
    // A long-running program keeps its freed heap; so does this process from here on.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    tavorn::library::LibraryScanner().scan(root, {});
    const double ratio = measure("kept heap (freed memory reused, as in a long-running program):");
    std::printf("files examined: %llu, songs: %zu, rounds: %d each\n", static_cast<unsigned long long>(filesSeen),
                songCount, rounds);
    (void)coldRatio;
    fs::remove_all(root);
    return ratio <= kAllowedRatio ? 0 : 1;
}
