// Numbers typed into the numeric fields, through the GUI library's own text entry in a GUI context
// without a window: each kind of field against "nan", infinities, numbers beyond float and integers
// beyond 64 bits, entered with Ctrl+click, typing and Enter; then every field of the audio set-up
// window, the player panel, the queue and the song editor reached with Tab and typed into, leaving only
// finite numbers, each refused or clamped, in what they edit.
#include "display/PublicDisplay.h"
#include "support/HeadlessGui.h"
#include "ui/NumberFields.h"
#include "ui/OperatorUi.h"
#include "ui/SongEditor.h"
#include "ui/text/Localization.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace tavorn::ui {

struct OperatorUiTestAccess {
    static audio::AudioSetupSettings& workingCopy(OperatorUi& ui) { return ui.audioSetup; }
    static void showAudioSetup(OperatorUi& ui) { ui.audioSetupOpen = true; }
    static double position(const OperatorUi& ui) { return ui.positionSeconds; }
    static playlist::Playlist& playlist(OperatorUi& ui) { return ui.playlist; }
};

struct SongEditorTestAccess {
    static const playlist::PerformanceSettings& draft(const SongEditor& editor) { return editor.draft; }
    static double zoom(const SongEditor& editor) { return editor.zoom; }
    static double pan(const SongEditor& editor) { return editor.pan; }
    static std::int64_t durationUs(const SongEditor& editor) { return editor.waveformDurationUs; }
};

} // namespace tavorn::ui

namespace {

using tavorn::audio::AudioSetupSettings;
using tavorn::ui::OperatorUi;
using tavorn::ui::OperatorUiTestAccess;
using tavorn::ui::SongEditorTestAccess;

constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// What the operator types; the tables below give one expected value per text, in this order.
constexpr const char* kTexts[] = {"nan",   "inf", "-inf", "1e39", "-1e39", "99999999999999999999",
                                  "-99999999999999999999"};
constexpr std::size_t kTextCount = std::size(kTexts);

// Frames of a GUI context without a window, each drawing `draw`, fed with the operator's input.
class Frames {
public:
    explicit Frames(std::function<void()> draw) : draw_(std::move(draw)) {}

    void frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        draw_();
        ImGui::Render();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }
    void key(ImGuiKey key) {
        ImGui::GetIO().AddKeyEvent(key, true);
        frame();
        ImGui::GetIO().AddKeyEvent(key, false);
        frame();
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
    // A click at `at`, Ctrl held down when `ctrl`: the pointer comes first, then the button.
    void click(ImVec2 at, bool ctrl) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        if (ctrl) {
            io.AddKeyEvent(ImGuiMod_Ctrl, true);
            io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
        }
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame();
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        if (ctrl) {
            io.AddKeyEvent(ImGuiMod_Ctrl, false);
            io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
        }
        frames(2);
    }

    // Types `text` into every field of `window` that takes typed input, as an operator reaches them with
    // Tab: `window` takes the focus as a click on its background would give it, the first Tab opens the
    // first field's entry, every further Tab takes the typed text and opens the next, until the first
    // comes round again; Enter closes it. Returns how many fields were typed into.
    int typeIntoEveryField(ImGuiWindow* window, const char* text) {
        if (window == nullptr) {
            return 0;
        }
        ImGui::FocusWindow(window);
        frame();
        std::set<ImGuiID> typedInto;
        for (int i = 0; i < 200; ++i) {
            key(ImGuiKey_Tab);
            const ImGuiID active = GImGui->ActiveId;
            if (active == 0 || !typedInto.insert(active).second) {
                break;
            }
            type(text);
        }
        key(ImGuiKey_Enter);
        frames(2);
        return static_cast<int>(typedInto.size());
    }

private:
    tavorn::test::HeadlessGuiContext context_;
    std::function<void()> draw_;
};

// The active window whose name holds `part` (child windows are named "Parent/Child_1234ABCD").
ImGuiWindow* windowNamed(const std::string& part) {
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->WasActive && std::strstr(window->Name, part.c_str()) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Each kind of field, entered with Ctrl+click, typing and Enter
// ---------------------------------------------------------------------------------------------------

// One field drawn alone in a window; `rect` is where it was drawn in the last frame.
struct OneField {
    std::function<bool()> draw;
    ImRect rect;

    void operator()() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(700.0f, 200.0f));
        ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetNextItemWidth(300.0f);
        draw();
        rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
    }
};

// Ctrl+clicks the field, types `text` and presses Enter.
void typeInto(OneField& field, const char* text, bool ctrl = true) {
    Frames frames([&field] { field(); });
    frames.frames(2);
    frames.click(field.rect.GetCenter(), ctrl);
    EXPECT_NE(GImGui->ActiveId, 0u) << "the entry opened";
    frames.type(text);
    frames.key(ImGuiKey_Enter);
    frames.frames(2);
}

TEST(TypedNumbers, EveryKindOfFieldRefusesNaNAndClampsTheRest) {
    struct Kind {
        const char* name;
        double start;
        // Draws the field over `value`, converted to the field's own type and back.
        std::function<bool(double& value)> draw;
        double expected[kTextCount];
    };
    auto floatField = [](std::function<bool(float&)> field) {
        return [field](double& value) {
            float f = static_cast<float>(value);
            const bool changed = field(f);
            value = f;
            return changed;
        };
    };
    auto intField = [](std::function<bool(std::int32_t&)> field) {
        return [field](double& value) {
            std::int32_t i = static_cast<std::int32_t>(value);
            const bool changed = field(i);
            value = i;
            return changed;
        };
    };
    const Kind kinds[] = {
        {"master chain, reverb and live mix slider: finite numbers left to the engine", -18.0,
         floatField([](float& v) { return tavorn::ui::sliderFloatField("##F", v, -30.0f, -8.0f, "%.1f dBFS"); }),
         {-18.0, -8.0, -30.0, -8.0, -30.0, 1e20, -1e20}},
        {"microphone row slider, clamped", 0.0,
         floatField([](float& v) {
             return tavorn::ui::sliderFloatField("##F", v, -24.0f, 24.0f, "", ImGuiSliderFlags_AlwaysClamp);
         }),
         {0.0, 24.0, -24.0, 24.0, -24.0, 24.0, -24.0}},
        {"waveform zoom, logarithmic and clamped", 1.0,
         floatField([](float& v) {
             return tavorn::ui::sliderFloatField("##F", v, 1.0f, 20.0f, "%.1fx",
                                                 ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
         }),
         {1.0, 20.0, 1.0, 20.0, 1.0, 20.0, 1.0}},
        {"queue Pitch drag, clamped", 0.0,
         floatField([](float& v) {
             return tavorn::ui::dragFloatField("##F", v, 0.5f, -12.0f, 12.0f, "%+.1f", ImGuiSliderFlags_AlwaysClamp);
         }),
         {0.0, 12.0, -12.0, 12.0, -12.0, 12.0, -12.0}},
        {"song editor Pitch drag: finite numbers left to the draft rule", 0.0,
         floatField([](float& v) { return tavorn::ui::dragFloatField("##F", v, 0.1f, -12.0f, 12.0f, "%+.1f st"); }),
         {0.0, 12.0, -12.0, 12.0, -12.0, 1e20, -1e20}},
        {"queue Fade ms drag, clamped", 4000.0,
         intField([](std::int32_t& v) {
             return tavorn::ui::dragIntField("##F", v, 100.0f, 250, 15000, "%.0f", ImGuiSliderFlags_AlwaysClamp);
         }),
         {4000.0, 15000.0, 250.0, 15000.0, 250.0, 15000.0, 250.0}},
        {"song editor fade drag: held in 32 bits for the draft rule", 4000.0,
         intField([](std::int32_t& v) { return tavorn::ui::dragIntField("##F", v, 25.0f, 250, 15000, "%.0f ms"); }),
         {4000.0, kInt32Max, kInt32Min, kInt32Max, kInt32Min, kInt32Max, kInt32Min}},
    };
    for (const Kind& kind : kinds) {
        for (std::size_t t = 0; t < kTextCount; ++t) {
            double value = kind.start;
            OneField field{[&] { return kind.draw(value); }, {}};
            typeInto(field, kTexts[t]);
            // Compared in the field's own precision.
            EXPECT_EQ(static_cast<float>(value), static_cast<float>(kind.expected[t]))
                << kind.name << ", typed " << kTexts[t];
        }
    }
}

// START and END: the text is read as a 64-bit integer, digits beyond the range as its bound; what is no
// integer at all is not taken, and a number in another notation is read up to its first non-digit.
TEST(TypedNumbers, SixtyFourBitEntryReadsDigitsBeyondTheRangeAsItsBound) {
    const std::int64_t expected[kTextCount] = {2'000'000, 2'000'000, 2'000'000, 1, -1, kInt64Max, kInt64Min};
    for (std::size_t t = 0; t < kTextCount; ++t) {
        std::int64_t value = 2'000'000;
        OneField field{[&] { return ImGui::InputScalar("##StartUs", ImGuiDataType_S64, &value); }, {}};
        typeInto(field, kTexts[t], false);
        EXPECT_EQ(value, expected[t]) << "typed " << kTexts[t];
    }
}

// The mini mixer's strips and the EQ bands are vertical sliders: they open no text entry, so Ctrl+click
// is a plain click and what is typed afterwards never reaches them.
TEST(TypedNumbers, VerticalSlidersTakeNoTypedText) {
    float clickedAt = 0.0f;
    for (std::size_t t = 0; t < kTextCount; ++t) {
        float levelDb = 0.0f;
        OneField field{[&] {
                           return ImGui::VSliderFloat("##Level", ImVec2(34.0f, 112.0f), &levelDb, -60.0f, 12.0f, "",
                                                      ImGuiSliderFlags_AlwaysClamp);
                       },
                       {}};
        Frames frames([&field] { field(); });
        frames.frames(2);
        frames.click(field.rect.GetCenter(), true);
        frames.type(kTexts[t]);
        frames.key(ImGuiKey_Enter);
        ASSERT_TRUE(std::isfinite(levelDb)) << kTexts[t];
        if (t == 0) {
            clickedAt = levelDb;
        }
        EXPECT_EQ(levelDb, clickedAt) << "where the click put it, whatever was typed: " << kTexts[t];
    }
}

TEST(TypedNumbers, RulesOfTheFields) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(tavorn::ui::acceptTypedNumber(3.0f, kNaN, 0.0f, 10.0f), 3.0f);
    EXPECT_EQ(tavorn::ui::acceptTypedNumber(3.0f, kInf, 0.0f, 10.0f), 10.0f);
    EXPECT_EQ(tavorn::ui::acceptTypedNumber(3.0f, -kInf, 0.0f, 10.0f), 0.0f);
    EXPECT_EQ(tavorn::ui::acceptTypedNumber(3.0f, 40.0f, 0.0f, 10.0f), 40.0f)
        << "a finite number keeps the field's rule";
    EXPECT_EQ(tavorn::ui::acceptTypedInteger(7, std::nan(""), 0, 10, true), 7);
    EXPECT_EQ(tavorn::ui::acceptTypedInteger(7, 1e300, 0, 10, true), 10);
    EXPECT_EQ(tavorn::ui::acceptTypedInteger(7, 2.5e9, 0, 10, false), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(tavorn::ui::acceptTypedInteger(7, 8.6, 0, 10, true), 9) << "rounded";
}

// ---------------------------------------------------------------------------------------------------
// Every field of the windows, reached with Tab
// ---------------------------------------------------------------------------------------------------

// The texts that stand for a number above every range, below it, and for no number.
enum class Reading { NoNumber, Above, Below, HugeAbove, HugeBelow };
constexpr Reading kReadings[kTextCount] = {Reading::NoNumber, Reading::Above,     Reading::Below,    Reading::Above,
                                           Reading::Below,    Reading::HugeAbove, Reading::HugeBelow};

// The typed-into fields of the audio set-up window, with their ranges.
struct SweptField {
    const char* name;
    std::function<float&(AudioSetupSettings&)> field;
    float low, high;
    bool clamped; // typed numbers are clamped by the field itself (the microphone rows)
};

std::vector<SweptField> audioWindowFields() {
    using S = AudioSetupSettings;
    std::vector<SweptField> fields = {
        {"Target level", [](S& s) -> float& { return s.dsp.targetRmsDb; }, -30, -8, false},
        {"Maximum gain expansion", [](S& s) -> float& { return s.dsp.maxBoostDb; }, 0, 18, false},
        {"Maximum attenuation", [](S& s) -> float& { return s.dsp.maxCutDb; }, 0, 18, false},
        {"Analysis floor", [](S& s) -> float& { return s.dsp.analysisFloorDb; }, -80, -30, false},
        {"Output ceiling", [](S& s) -> float& { return s.dsp.limiterCeilingDb; }, -12, -0.1f, false},
        {"Release", [](S& s) -> float& { return s.dsp.limiterReleaseMs; }, 20, 1000, false},
        {"Pre-delay", [](S& s) -> float& { return s.vocal.reverb.preDelayMs; }, 0, 199, false},
        {"Decay / RT60", [](S& s) -> float& { return s.vocal.reverb.decaySeconds; }, 0.2f, 10, false},
        {"Room size", [](S& s) -> float& { return s.vocal.reverb.roomSize; }, 0, 1, false},
        {"Damping", [](S& s) -> float& { return s.vocal.reverb.damping; }, 0, 1, false},
        {"Diffusion", [](S& s) -> float& { return s.vocal.reverb.diffusion; }, 0, 1, false},
        {"Reverb low-cut", [](S& s) -> float& { return s.vocal.reverb.lowCutHz; }, 20, 1200, false},
        {"Reverb high-cut", [](S& s) -> float& { return s.vocal.reverb.highCutHz; }, 1000, 20000, false},
        {"Stereo width", [](S& s) -> float& { return s.vocal.reverb.stereoWidth; }, 0, 1, false},
        {"Early reflections", [](S& s) -> float& { return s.vocal.reverb.earlyReflections; }, 0, 1, false},
        {"TRAME / Music", [](S& s) -> float& { return s.vocal.trackLevelDb; }, -60, 12, false},
        {"VOCAL Dry", [](S& s) -> float& { return s.vocal.vocalDryLevelDb; }, -60, 12, false},
        {"REVERB Wet", [](S& s) -> float& { return s.vocal.reverbLevelDb; }, -60, 12, false},
        {"MASTER", [](S& s) -> float& { return s.vocal.masterLevelDb; }, -60, 12, false},
    };
    for (std::size_t m = 0; m < 2; ++m) {
        fields.push_back({"Input Gain", [m](S& s) -> float& { return s.vocal.microphones[m].gainDb; }, -24, 24, true});
        fields.push_back({"Pan", [m](S& s) -> float& { return s.vocal.microphones[m].pan; }, -1, 1, true});
        fields.push_back(
            {"High Pass Filter", [m](S& s) -> float& { return s.vocal.microphones[m].highPassHz; }, 20, 300, true});
        fields.push_back(
            {"Reverb Send", [m](S& s) -> float& { return s.vocal.microphones[m].reverbSend; }, 0, 1, true});
    }
    return fields;
}

// The operator window and the audio set-up window of a controller whose engine never opened, as on a
// machine without a sound server: what is typed stays in the working copy the settings file is written from.
TEST(TypedNumbers, EveryFieldOfTheOperatorWindowsKeepsFiniteNumbers) {
    for (std::size_t t = 0; t < kTextCount; ++t) {
        SCOPED_TRACE(std::string("typed ") + kTexts[t]);
        tavorn::display::PublicDisplay display;
        OperatorUi ui;
        ASSERT_FALSE(ui.audioIsReady());
        for (const char* title : {"First", "Second"}) {
            tavorn::library::Song song;
            song.id = "0123456789abcdef";
            song.title = title;
            OperatorUiTestAccess::playlist(ui).add(song, tavorn::playlist::PerformanceSettings{});
        }
        OperatorUiTestAccess::showAudioSetup(ui);
        Frames frames([&] { ui.render(nullptr, display); });
        frames.frames(3);
        const AudioSetupSettings before = OperatorUiTestAccess::workingCopy(ui);

        ImGuiWindow* audio = ImGui::FindWindowByName(tavorn::ui::tr("Audio Setup##TAVORNAudioSetup"));
        ASSERT_NE(audio, nullptr);
        // The microphone cards first, while the window shows its top: a card scrolled out of sight draws
        // no fields.
        for (const char* card : {"/##MicCard1_", "/##MicCard2_"}) {
            EXPECT_EQ(frames.typeIntoEveryField(windowNamed(card), kTexts[t]), 4) << card;
        }
        EXPECT_EQ(frames.typeIntoEveryField(audio, kTexts[t]), 20) << "nineteen sliders and the preset name";
        EXPECT_EQ(frames.typeIntoEveryField(windowNamed("/PlayerPanel_"), kTexts[t]), 1) << "the position";
        EXPECT_EQ(frames.typeIntoEveryField(windowNamed("/PlaylistTable_"), kTexts[t]), 8)
            << "singer, Pitch, Tempo and Fade ms of both rows";

        AudioSetupSettings after = OperatorUiTestAccess::workingCopy(ui);
        EXPECT_TRUE(tavorn::audio::finiteSetup(after) == after) << "every number of the working copy is finite";
        AudioSetupSettings original = before;
        for (const SweptField& f : audioWindowFields()) {
            const float value = f.field(after);
            switch (kReadings[t]) {
            case Reading::NoNumber:
                EXPECT_EQ(value, f.field(original)) << f.name << " refused it";
                break;
            case Reading::Above:
                EXPECT_EQ(value, f.high) << f.name;
                break;
            case Reading::Below:
                EXPECT_EQ(value, f.low) << f.name;
                break;
            case Reading::HugeAbove:
            case Reading::HugeBelow:
                if (f.clamped) {
                    EXPECT_EQ(value, kReadings[t] == Reading::HugeAbove ? f.high : f.low) << f.name;
                }
                break;
            }
        }
        EXPECT_TRUE(std::isfinite(OperatorUiTestAccess::position(ui)));
        for (const tavorn::playlist::PlaylistEntry& entry : OperatorUiTestAccess::playlist(ui).entries) {
            const tavorn::playlist::PerformanceSettings& p = entry.performance;
            EXPECT_EQ(p.singer, kTexts[t]);
            EXPECT_GE(p.pitchSemitones, -12.0);
            EXPECT_LE(p.pitchSemitones, 12.0);
            EXPECT_GE(p.tempoPercent, 50.0);
            EXPECT_LE(p.tempoPercent, 150.0);
            EXPECT_GE(p.fadeDurationMs, 250);
            EXPECT_LE(p.fadeDurationMs, 15000);
            if (kReadings[t] == Reading::NoNumber) {
                EXPECT_EQ(p.pitchSemitones, 0.0);
                EXPECT_EQ(p.tempoPercent, 100.0);
                EXPECT_EQ(p.fadeDurationMs, 4000);
            }
        }
    }
}

// The song editor on a song whose waveform fails, so its length stays unknown: the fields keep finite
// values, the start a microsecond short of the largest time at most, the end after it.
TEST(TypedNumbers, EverySongEditorFieldKeepsTheDraftInItsRule) {
    for (std::size_t t = 0; t < kTextCount; ++t) {
        SCOPED_TRACE(std::string("typed ") + kTexts[t]);
        tavorn::ui::SongEditor editor;
        tavorn::playlist::PlaylistEntry entry;
        entry.entryId = "0123456789abcdef-00000001";
        entry.song.id = "0123456789abcdef";
        entry.song.title = "Title";
        entry.song.mp3Path = "/nonexistent/song.mp3";
        entry.performance.startTimeUs = 2'000'000;
        editor.openPerformance(entry);
        Frames frames([&] {
            tavorn::ui::SongEditor::SaveResult result;
            editor.render(result);
        });
        frames.frames(3);
        ImGuiWindow* modal = ImGui::FindWindowByName(tavorn::ui::tr("Edit Song / Performance##TAVORNSongEditor"));
        ASSERT_NE(modal, nullptr);
        EXPECT_GE(frames.typeIntoEveryField(modal, kTexts[t]), 7)
            << "Zoom, START, END, the fade, the singer, Pitch and Tempo (Pan too once zoomed)";
        ASSERT_TRUE(editor.active()) << "still open";
        ASSERT_EQ(SongEditorTestAccess::durationUs(editor), 0);

        const tavorn::playlist::PerformanceSettings& draft = SongEditorTestAccess::draft(editor);
        const double zoom = SongEditorTestAccess::zoom(editor);
        EXPECT_GE(zoom, 1.0);
        EXPECT_LE(zoom, 20.0);
        EXPECT_TRUE(std::isfinite(SongEditorTestAccess::pan(editor)));
        EXPECT_GE(draft.pitchSemitones, -12.0);
        EXPECT_LE(draft.pitchSemitones, 12.0);
        EXPECT_GE(draft.tempoPercent, 50.0);
        EXPECT_LE(draft.tempoPercent, 150.0);
        EXPECT_GE(draft.fadeDurationMs, 250);
        EXPECT_LE(draft.fadeDurationMs, 15000);
        EXPECT_GE(draft.startTimeUs, 0);
        EXPECT_LT(draft.startTimeUs, kInt64Max);
        EXPECT_GT(tavorn::ui::songEditorEffectiveEndUs(draft, 0), draft.startTimeUs) << "the end after the start";
        switch (kReadings[t]) {
        case Reading::NoNumber:
            EXPECT_EQ(zoom, 1.0);
            EXPECT_EQ(draft.startTimeUs, 2'000'000);
            EXPECT_EQ(draft.pitchSemitones, 0.0);
            EXPECT_EQ(draft.fadeDurationMs, 4000);
            break;
        case Reading::Above:
        case Reading::HugeAbove:
            EXPECT_EQ(zoom, 20.0);
            EXPECT_EQ(draft.pitchSemitones, 12.0);
            EXPECT_EQ(draft.tempoPercent, 150.0);
            EXPECT_EQ(draft.fadeDurationMs, 15000);
            break;
        case Reading::Below:
        case Reading::HugeBelow:
            EXPECT_EQ(zoom, 1.0);
            EXPECT_EQ(draft.pitchSemitones, -12.0);
            EXPECT_EQ(draft.fadeDurationMs, 250);
            break;
        }
        if (kReadings[t] == Reading::HugeAbove) {
            EXPECT_EQ(draft.startTimeUs, kInt64Max - 1) << "twenty digits into START";
        }
    }
}

} // namespace
