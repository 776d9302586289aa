// Small file helpers shared by the persistence tests: whole-file text in and out, and a temporary
// file that points at /dev/full so that a write fails the way it does on a full disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tavorn::test {

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Makes path + ".tmp" a link to /dev/full: opening it works, writing fails with "no space left".
inline std::filesystem::path makeTempFileFull(const std::filesystem::path& path) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    std::filesystem::create_symlink("/dev/full", temp);
    return temp;
}

} // namespace tavorn::test
