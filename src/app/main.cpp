// Entry point of TavornCDGPlayer: the graphical application, or one of two diagnostic modes.
#include "app/GuiApplication.h"
#include "cdg/CDGDecoder.h"
#include "library/LibraryScanner.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Shown both for a lone argument and for an unknown command; only the exit code differs (0 versus
// 2).
void printUsage() {
    std::cout << "TAVORN CDG Lirovo\n\n";
    std::cout << "Run without arguments to start the graphical application.\n\n";
    std::cout << "Diagnostic commands:\n";
    std::cout << "  TavornCDGPlayer --scan <karaoke-folder>\n";
    std::cout << "  TavornCDGPlayer --cdg <file.cdg> [seconds]\n";
}

// The scan gets an empty second argument. Any exception it throws becomes exit code 1, with its
// message on stderr, instead of ending the process.
int runScanReport(const std::filesystem::path& root) {
    try {
        const tavorn::library::LibraryScanner scanner;
        const auto songs = scanner.scan(root, {});
        std::cout << "Found " << songs.size() << " MP3+CDG song pair(s).\n";
        for (const auto& song : songs) {
            // One line per pair: the identifier, then "artist - " only when an artist is known,
            // then the title.
            std::cout << song.id << " | ";
            if (!song.artist.empty()) {
                std::cout << song.artist << " - ";
            }
            std::cout << song.title << '\n';
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "Library scan failed: " << error.what() << '\n';
        return 1;
    }
}

// Loads the file, seeks and renders one frame to exercise the decoder from end to end; the pixels
// are only counted. A load failure prints the decoder's own error text and returns 1.
int runCdgReport(const std::filesystem::path& file, double seconds) {
    tavorn::cdg::CDGDecoder decoder;
    std::string errorText;
    if (!decoder.loadFile(file, &errorText)) {
        std::cerr << errorText << '\n';
        return 1;
    }
    decoder.seekSeconds(seconds);
    std::vector<std::uint32_t> pixels;
    decoder.renderRGB32(pixels);

    const std::uint64_t packets = decoder.packetCount();
    std::cout << "CDG loaded: " << packets << " packets, " << packets / tavorn::cdg::kPacketsPerSecond << " seconds.\n";
    std::cout << "Rendered frame at " << seconds << " seconds: " << pixels.size() << " pixels.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // count is the number of arguments after the program name.
    const int count = argc - 1;
    if (count <= 0) {
        return tavorn::app::runGuiApplication();
    }
    // A single argument, whatever it is, shows usage and succeeds. Both diagnostic commands are
    // therefore reached only with at least two arguments, so argv[2] below exists.
    if (count == 1) {
        printUsage();
        return 0;
    }

    const std::string_view command = argv[1];
    if (command == "--scan") {
        return runScanReport(std::filesystem::path(argv[2]));
    }
    if (command == "--cdg") {
        // strtod's prefix rule: leading blanks skipped, the longest numeric prefix, 0 when none.
        const double seconds = count >= 3 ? std::strtod(argv[3], nullptr) : 0.0;
        return runCdgReport(std::filesystem::path(argv[2]), seconds);
    }
    // An unknown command followed by at least one more argument ends with exit code 2.
    printUsage();
    return 2;
}
