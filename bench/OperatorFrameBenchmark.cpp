// The operator window with a library of 100,000 songs and a queue of 500 entries (or as many as the first
// argument says): the whole frame (header, library, queue and player panels, without presenting), the
// search filter rebuilt after one keystroke, and saving and loading a 5,000-entry playlist as JSON and as
// XML.
#include "display/PublicDisplay.h"
#include "persistence/PlaylistPersistence.h"
#include "support/HeadlessGui.h"
#include "support/OperatorUiTestAccess.h"
#include "ui/OperatorUi.h"
#include "ui/PanelRules.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds distinct songs from i. For i = 300, the id is the 16 hex digits of 300, the artist is
// "Dream Fire Band 1" (words 12 and 2, 300/256 = 1) and the title is "Road Dance 300" (words 42%16
// = 10 and 100%16 = 4).
tavorn::library::Song makeSong(std::size_t i) {
    static const char* const words[] = {"Love", "Night", "Fire", "River", "Dance", "Heart", "Summer", "Blue",
                                        "Rain", "Gold",  "Road", "Star",  "Dream", "Light", "Wild",   "Home"};
    tavorn::library::Song song;
    char id[17];
    // Sixteen digits plus the terminator fit the 17 bytes. zx is the size_t hex conversion.
    std::snprintf(id, sizeof id, "%016zx", i);
    song.id = id;
    song.artist = std::string(words[i % 16]) + " " + words[(i / 16) % 16] + " Band " + std::to_string(i / 256);
    song.title = std::string(words[(i / 7) % 16]) + " " + words[(i / 3) % 16] + " " + std::to_string(i);
    song.mp3Path = "/music/karaoke/" + song.artist + " - " + song.title + ".mp3";
    song.cdgPath = "/music/karaoke/" + song.artist + " - " + song.title + ".cdg";
    return song;
}

struct Figures {
    double median = 0.0;
    double worst = 0.0;
};

// Median at index size/2, worst as the last element after sorting. There must be at least one
// sample.
Figures summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

} // namespace

int main(int argc, char** argv) {
    // strtol gives 0 for text that is not a number, and that fails the range check, so the usage
    // line is printed.
    const long requested = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
    if (requested < 1 || requested > 100'000) {
        std::fprintf(stderr, "usage: %s [queue entries, 1 to 100000]\n", argv[0]);
        return 2;
    }
    const auto entries = static_cast<std::size_t>(requested);
    tavorn::test::HeadlessGuiContext gui;
    ImGuiIO& io = ImGui::GetIO();
    tavorn::display::PublicDisplay display;
    auto ui = std::make_unique<tavorn::ui::OperatorUi>();
    tavorn::ui::OperatorUiTestAccess access{*ui};
    for (std::size_t i = 0; i < 100'000; ++i) {
        access.librarySongs().push_back(makeSong(i));
    }
    for (std::size_t i = 0; i < entries; ++i) {
        tavorn::playlist::PerformanceSettings settings;
        settings.singer = "Singer " + std::to_string(i);
        settings.fadeNextSong = i % 2 == 0;
        // 197 shares no factor with 100,000, so i*197 % 100,000 picks a different library song for
        // every entry up to 100,000. For example, i = 508 gives 100,076 % 100,000 = 76.
        access.playlist().add(access.librarySongs()[i * 197 % 100'000], settings);
    }

    // Whole frames, the first few left out as warm-up.
    std::vector<double> frames;
    // 320 frames with the first 20 dropped leave 300 samples.
    for (int i = 0; i < 320; ++i) {
        const auto start = Clock::now();
        // A fixed 60 Hz step each frame, since ImGui needs a positive DeltaTime for every
        // NewFrame.
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        // No renderer is passed and ImGui::Render only builds draw data, so the time covers
        // building the frame, not presenting it.
        ui->render(nullptr, display);
        ImGui::Render();
        if (i >= 20) {
            frames.push_back(msSince(start));
        }
    }
    const Figures frame = summarise(frames);
    std::printf("Operator frame, 100,000 songs, %zu entries: median %.3f ms, worst %.3f ms (limits 3 / 8 ms)\n",
                entries, frame.median, frame.worst);

    // One keystroke: the search text grows by one letter and the filter is rebuilt.
    std::vector<double> keystrokes;
    const std::string typed = "love night";
    // Each prefix of the 10-character text, "l" up to "love night", over 5 rounds: 50 samples.
    // Only refreshFilter is timed, not the write into the 256-byte search buffer.
    for (int round = 0; round < 5; ++round) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            std::snprintf(access.searchText(), 256, "%s", typed.substr(0, n).c_str());
            const auto start = Clock::now();
            access.refreshFilter();
            keystrokes.push_back(msSince(start));
        }
    }
    const Figures filter = summarise(keystrokes);
    std::printf("Search filter after one keystroke over 100,000 songs: median %.3f ms, worst %.3f ms (limit 5 ms)\n",
                filter.median, filter.worst);

    // A 5,000-entry playlist saved and loaded, JSON and XML.
    tavorn::playlist::Playlist show;
    for (std::size_t i = 0; i < 5'000; ++i) {
        tavorn::playlist::PerformanceSettings settings;
        settings.singer = "Singer " + std::to_string(i);
        settings.pitchSemitones = static_cast<double>(i % 25) - 12.0;
        // i*19 stays below 100,000 (4999*19 = 94,981). Pitch cycles through -12 to +12 semitones.
        show.add(access.librarySongs()[i * 19], settings);
    }
    // The process id in the folder name keeps runs that overlap apart.
    const fs::path folder = fs::temp_directory_path() / ("tavorn-operator-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const tavorn::persistence::PlaylistPersistence persistence;
    // JSON first, then XML. Each of the 7 rounds overwrites the same file, and the load is timed
    // separately from the save.
    for (const bool xml : {false, true}) {
        const fs::path path = folder / (xml ? "show.xml" : "show.json");
        std::vector<double> saves;
        std::vector<double> loads;
        for (int round = 0; round < 7; ++round) {
            std::string error;
            auto start = Clock::now();
            const bool saved = xml ? persistence.saveXml(show, path, error) : persistence.saveJson(show, path, error);
            saves.push_back(msSince(start));
            tavorn::playlist::Playlist loaded;
            start = Clock::now();
            const bool read =
                xml ? persistence.loadXml(path, loaded, error) : persistence.loadJson(path, loaded, error);
            loads.push_back(msSince(start));
            // A round trip is judged only by both success flags and an equal entry count. A
            // failure exits with 1 and the persistence error text.
            if (!saved || !read || loaded.entries.size() != show.entries.size()) {
                std::printf("%s round trip failed: %s\n", xml ? "XML" : "JSON", error.c_str());
                return 1;
            }
        }
        const Figures save = summarise(saves);
        const Figures load = summarise(loads);
        std::printf("5,000-entry playlist %s: save median %.2f ms (worst %.2f), load median %.2f ms (worst %.2f) "
                    "(limit 50 ms each)\n",
                    xml ? "XML " : "JSON", save.median, save.worst, load.median, load.worst);
    }
    fs::remove_all(folder);

    // The OperatorUi is destroyed at this point, while the headless ImGui context and the display
    // still exist.
    ui.reset();
    return 0;
}
