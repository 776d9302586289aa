// The audio set-up and interface settings windows of the real program under the test display and the
// PulseAudio test server, driven with real clicks, wheel turns and keys: a master EQ band raised while a
// tone plays, a microphone switched on and muted, a typed target level, reverb presets across a
// restart, the French interface, an engine opened after start-up that then plays a queued song, a
// vanished device and a hostile settings file. Widget positions come from a twin of the windows drawn by the same code (see
// AudioSetupLayoutProbe.h).
#include "AudioSetupLayoutProbe.h"

#include "app/OperatorChrome.h"
#include "audio/DspProcessor.h"
#include "persistence/UserSettingsStore.h"
#include "support/CdgWriter.h"
#include "support/ProgramRun.h"
#include "support/PulseDevices.h"
#include "support/SinkRecording.h"
#include "support/ToneFiles.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <miniaudio.h>

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include "support/ProgramSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tavorn::test;
using namespace tavorn::testsupport;
using tavorn::test::panels::LibraryControls;
using tavorn::test::panels::PanelHands;
using tavorn::test::panels::playerStatusPixels;

namespace fs = std::filesystem;

// Index into the master EQ's band gains (`eqGainDb`) of the band the test tone falls in; the first
// test raises this band and compares the measured rise with engineGainDb.
constexpr std::size_t kToneBand = 18; // 1000 Hz
constexpr float kPi = 3.14159265f;

// The master chain's own gain at `hz` with `settings`, measured on a sine.
double engineGainDb(const tavorn::audio::AudioDspSettings& settings, float hz) {
    // A fresh processor per call, so no filter state carries over from an earlier measurement.
    tavorn::audio::DspProcessor dsp;
    tavorn::audio::AudioDspSettings eqOnly = settings;
    // The limiter is switched off so the result is the EQ chain's gain alone; a limiter at the
    // raised level would pull the measured gain under what the band gives.
    eqOnly.limiterEnabled = false;
    // Configured at 48,000 Hz, the rate the recorder in the tests captures at, so the filters
    // match the ones the program runs.
    dsp.configure(eqOnly, 48000.0f);
    double in = 0.0, out = 0.0;
    // One second of samples at 48,000 Hz; the amplitude 0.05 keeps the raised tone under full
    // scale.
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.05f * std::sin(2.0f * kPi * hz * static_cast<float>(i) / 48000.0f);
        float l = x, r = x;
        dsp.processStereo(l, r);
        // Only the second half second is summed, so the filters' start-up transient does not
        // count; `out` takes the left channel, which gets the same sine as the right.
        if (i >= 24000) {
            in += static_cast<double>(x) * x;
            out += static_cast<double>(l) * l;
        }
    }
    // A ratio of summed squares is a power ratio, hence 10·log10: a band that doubles the
    // amplitude gives 4 times the energy, about +6.02 dB.
    return 10.0 * std::log10(out / in);
}

// `parec` recording a source of the PulseAudio server at `server` into a raw file of float stereo
// frames at 48,000 Hz; `take` reads what has come since the last call.
class ServerRecording {
public:
    // The raw file lies inside `folder`, which also serves as the working folder of the `parec`
    // process.
    ServerRecording(const std::string& server, const std::string& source, const fs::path& folder)
        : file_(folder / "recording.raw") {
        // Made before `parec` starts, which cannot create the folder of its output file.
        fs::create_directories(folder);
        parec_ = std::make_unique<ProgramRun>(
            "/usr/bin/parec",
            std::vector<std::string>{"-s", server, "-d", source, "--raw", "--format=float32le", "--rate=48000",
                                     "--channels=2", "--latency-msec=20", file_.string()},
            folder, folder);
    }
    // SIGTERM lets `parec` stop recording; the wait of up to 10 s keeps the process from outliving
    // the object.
    ~ServerRecording() {
        parec_->signal(SIGTERM);
        parec_->waitExit(10s);
    }
    // All frames recorded so far.
    const std::vector<float>& take() {
        // The file is reopened on each call, because `parec` keeps appending to it while the test
        // runs.
        std::ifstream in(file_, std::ios::binary);
        in.seekg(0, std::ios::end);
        // tellg gives -1 when the file does not exist yet; the max turns that into a size of 0, so
        // nothing is read.
        const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
        // Rounds down to whole stereo frames and counts floats: 100 bytes give 100 / 8 = 12
        // frames, so 24 floats, and the 4 bytes of a half-written frame wait for the next call.
        const std::size_t whole = size / (2 * sizeof(float)) * 2;
        // Only the part after what is already held is read and appended, so repeated calls do not
        // reread the whole recording.
        if (whole > samples_.size()) {
            const std::size_t had = samples_.size();
            samples_.resize(whole);
            in.seekg(static_cast<std::streamoff>(had * sizeof(float)));
            in.read(reinterpret_cast<char*>(samples_.data() + had),
                    static_cast<std::streamsize>((whole - had) * sizeof(float)));
        }
        // A reference into the object's buffer; it stays valid only until the next take() or
        // frames() call grows it.
        return samples_;
    }
    // Takes first, so every call also brings the buffer up to date with the file.
    std::size_t frames() { return take().size() / 2; }

private:
    fs::path file_;
    std::unique_ptr<ProgramRun> parec_;
    std::vector<float> samples_;
};

class AudioSetupProgram : public tavorn::test::ProgramSession {
protected:
    // "audio-setup" names this session; `soundServer` asks ProgramSession for the PulseAudio test
    // server these tests play into.
    AudioSetupProgram() : ProgramSession("audio-setup", {.soundServer = true}) {}

    void SetUp() override {
        ProgramSession::SetUp();
        // `activeLanguage` is a global that the twin and tr() share; the French tests change it,
        // so each test starts and ends in English and the next test's twin is drawn in the right
        // language.
        tavorn::ui::activeLanguage = 0;
    }
    void TearDown() override {
        tavorn::ui::activeLanguage = 0;
        ProgramSession::TearDown();
    }

    // Settings that play into the PulseAudio sink `sink`.
    static tavorn::persistence::UserSettings playingInto(const NullSink& sink) {
        tavorn::persistence::UserSettings settings;
        // PulseAudio backend and the null sink's name as device, so the program's output can be
        // recorded from that sink's monitor.
        settings.audio.backend = tavorn::audio::AudioBackend::PulseAudio;
        settings.audio.deviceName = sink.name;
        return settings;
    }

    // Clicks the same point in the program and in its twin.
    void click(LayoutTwin& twin, ImVec2 at, bool ctrl = false) {
        // The twin gets the click first, so its state keeps pace with the program and the next
        // lookup in the twin gives positions of the same layout the program shows.
        twin.click(at, ctrl);
        // `ox` and `oy` shift twin coordinates to screen coordinates; the casts truncate the
        // fractional part.
        const std::string x = std::to_string(ox + static_cast<int>(at.x));
        const std::string y = std::to_string(oy + static_cast<int>(at.y));
        // The pointer first rests 3 and 2 pixels away, then on the target, the same two positions
        // twin.click uses, so hovering is seen in both before the button goes down.
        const std::string near =
            std::to_string(ox + static_cast<int>(at.x) + 3) + " " + std::to_string(oy + static_cast<int>(at.y) + 2);
        std::string command = "xdotool mousemove " + near + " sleep 0.1 mousemove " + x + " " + y + " sleep 0.15";
        // A held Ctrl on a slider opens it as a text field in the GUI library, which the
        // typed-value steps rely on.
        command += ctrl ? " keydown ctrl click 1 keyup ctrl" : " click 1";
        // The trailing sleep gives the program time to take in the release before settle() reads
        // the screen.
        ASSERT_EQ(std::system((command + " sleep 0.05").c_str()), 0);
        settle();
    }
    // Clicks the middle of the item, located in the twin.
    void clickItem(LayoutTwin& twin, ImGuiWindow* in, ImGuiID id, bool ctrl = false) {
        const ImRect rect = twin.locate(in, id);
        // A zero width means the twin did not draw the item this frame; the assertion returns from
        // this function, so no click is sent to either side.
        ASSERT_GT(rect.GetWidth(), 0.0f) << "the item was not drawn in the twin";
        click(twin, rect.GetCenter(), ctrl);
    }
    void typeText(LayoutTwin& twin, const std::string& text, bool enter) {
        twin.typeText(text.c_str(), enter);
        // The `--` ends xdotool's options, so a typed "-40" is taken as text and not as an option.
        std::string command = "xdotool type --delay 30 -- '" + text + "'";
        if (enter) {
            // Return follows the text after a short wait, so the field has taken all the
            // characters before it is confirmed.
            command += " && xdotool sleep 0.1 key Return";
        }
        ASSERT_EQ(std::system(command.c_str()), 0);
        settle();
    }
    // Turns the wheel over the audio window's title bar until the item is wholly visible; the same
    // turns go to the program. Returns the item's rectangle after the turns.
    ImRect scrollTo(LayoutTwin& twin, ImGuiWindow* in, ImGuiID id) {
        ImGuiWindow* audio = twin.audioWindow();
        const ImVec2 bar(audio->Pos.x + 40.0f, audio->Pos.y + audio->TitleBarHeight * 0.5f);
        int notches = 0;
        ImRect rect = twin.locate(in, id);
        // Both tests are needed: an item inside a child window must be visible in the audio window
        // and in its own child. At most 60 notches are tried; after that the last rectangle is
        // returned as it is.
        while (!(LayoutTwin::visibleIn(audio, rect) && LayoutTwin::visibleIn(in, rect)) && notches < 60) {
            twin.wheelDown(bar, 1);
            ++notches;
            rect = twin.locate(in, id);
        }
        // The program gets the same number of notches the twin needed, so both scroll to the same
        // offset; button 5 is the X11 wheel down.
        if (notches > 0) {
            const std::string command = "xdotool mousemove " + std::to_string(ox + static_cast<int>(bar.x)) + " " +
                std::to_string(oy + static_cast<int>(bar.y)) + " sleep 0.15 click --repeat " + std::to_string(notches) +
                " --delay 60 5 sleep 0.1";
            EXPECT_EQ(std::system(command.c_str()), 0);
            settle();
        }
        return rect;
    }
    void scrollToTop(LayoutTwin& twin) {
        ImGuiWindow* audio = twin.audioWindow();
        const ImVec2 bar(audio->Pos.x + 40.0f, audio->Pos.y + audio->TitleBarHeight * 0.5f);
        // The twin's context is current here, because each twin frame makes it current.
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(bar.x, bar.y);
        twin.frame();
        // 60 notches up in the twin, and 60 clicks of button 4 (the X11 wheel up) in the program,
        // so both reach the top however far they had scrolled.
        for (int i = 0; i < 60; ++i) {
            io.AddMouseWheelEvent(0.0f, 1.0f);
            twin.frame();
        }
        const std::string command = "xdotool mousemove " + std::to_string(ox + static_cast<int>(bar.x)) + " " +
            std::to_string(oy + static_cast<int>(bar.y)) + " sleep 0.15 click --repeat 60 --delay 20 4 sleep 0.1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        settle();
    }

    // Settings toolbar button, then the AUDIO SETTINGS tab, then "Open Audio Settings...".
    void openAudioWindow(LayoutTwin& twin) {
        // The twin is opened first, through test access, while the program gets the real toolbar
        // click; both then take the same tab and button clicks.
        twin.openSettings();
        clickToolbar(tavorn::app::ToolbarButton::Settings);
        settle();
        const ImGuiID audioTab = twin.settingsTab(tavorn::ui::tr("AUDIO SETTINGS"));
        clickItem(twin, twin.settingsWindow(), audioTab);
        clickItem(twin, twin.settingsWindow(), LayoutTwin::idIn(audioTab, tavorn::ui::tr("Open Audio Settings...")));
        // Extra frames let the twin's new window appear and settle its size before anything is
        // looked up in it.
        twin.frames(3);
        ASSERT_NE(twin.audioWindow(), nullptr);
        ASSERT_TRUE(twin.audioWindow()->Active) << "the twin opened the audio window";
        settle();
    }

    // The audio settings the program will show: the file's, as the engine normalises them.
    static tavorn::audio::AudioSetupSettings shown(const tavorn::persistence::UserSettings& settings) {
        // The twin is seeded with the settings after the same normalisation the program applies,
        // so the windows the twin draws match those the program draws.
        return tavorn::audio::normalizedSetup(settings.audio);
    }
};

TEST_F(AudioSetupProgram, MasterEqBandRaisesTheToneAndTheMicrophoneMutes) {
    // Two null sinks: the tone plays into the first, whose monitor acts as microphone 1; the
    // program's output goes to the second, whose monitor is recorded. The process id keeps the
    // sink names apart between runs.
    NullSink toneSink("tavorn_e2e_tone_" + std::to_string(::getpid()));
    NullSink outSink("tavorn_e2e_out_" + std::to_string(::getpid()));
    ASSERT_FALSE(toneSink.moduleId.empty());
    ASSERT_FALSE(outSink.moduleId.empty());

    tavorn::persistence::UserSettings settings = playingInto(outSink);
    // The master EQ is on from the start, so moving a band slider changes the sound at once.
    settings.audio.dsp.eqEnabled = true;
    tavorn::audio::MicInputSettings& mic = settings.audio.vocal.microphones[0];
    mic.backend = tavorn::audio::AudioBackend::PulseAudio;
    mic.deviceName = toneSink.monitor();
    // No reverb send and the high-pass at 20 Hz, so the recorded level depends on the microphone
    // path and the EQ band, not on reverb.
    mic.reverbSend = 0.0f;
    mic.highPassHz = 20.0f;
    writeSettings(settings);

    // A 1000 Hz tone at amplitude 0.05, in the band `kToneBand`.
    PulseStream tone(ma_device_type_playback, toneSink.name, 120.0, 1000.0f, 0.05f);
    PulseStream recorder(ma_device_type_capture, outSink.monitor(), 120.0);
    ASSERT_TRUE(tone.ok && recorder.ok);
    start();
    LayoutTwin twin(shown(settings));
    openAudioWindow(twin);

    ImGuiWindow* card = LayoutTwin::child(twin.audioWindow(), "##MicCard1");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(recorder.recordMore(0.5));
    // Before Enable, the output must be near silence, which shows the tone reaches it only through
    // the microphone.
    EXPECT_LT(recorder.lastLevelDb(0.4), -70.0) << "nothing reaches the output while the microphone is off";
    clickItem(twin, card, LayoutTwin::idIn(card, tavorn::ui::tr("Enable")));
    ASSERT_TRUE(waitFor([&] { return recorder.lastLevelDb(0.2) > -40.0; }, 30s))
        << "the microphone's tone in the output";
    ASSERT_TRUE(recorder.recordMore(1.1));
    // The reference level is taken once the tone is steady, after at least 1.1 s more of
    // recording.
    const double before = recorder.steadyLevelDb(1.0);

    ImGuiWindow* eq = LayoutTwin::child(twin.audioWindow(), "##EqScroller");
    ASSERT_NE(eq, nullptr);
    const int band = static_cast<int>(kToneBand);
    // The band sliders are drawn under an integer id, which the GUI library hashes as the int's
    // bytes on the scroller's id; "##Gain" is then hashed on that.
    const ImGuiID bandId = LayoutTwin::idIn(ImHashData(&band, sizeof band, eq->ID), "##Gain");
    const ImRect slider = scrollTo(twin, eq, bandId);
    ASSERT_GT(slider.GetWidth(), 0.0f);
    // One pixel under the top edge of the vertical slider sets its maximum, +12 dB.
    click(twin, ImVec2(slider.GetCenter().x, slider.Min.y + 1.0f)); // the top end: +12 dB
    EXPECT_FLOAT_EQ(tavorn::ui::OperatorUiTestAccess{twin.operatorUi()}.audioSetup().dsp.eqGainDb[kToneBand], 12.0f);
    // The check for more than 8 dB waits until the change has passed through the engine before the
    // steady level is measured.
    ASSERT_TRUE(waitFor([&] { return recorder.lastLevelDb(0.2) > before + 8.0; }, 30s)) << "the band raised the tone";
    ASSERT_TRUE(recorder.recordMore(1.1));
    const double after = recorder.steadyLevelDb(1.0);

    tavorn::audio::AudioDspSettings raised = settings.audio.dsp;
    raised.eqGainDb[kToneBand] = 12.0f;
    // The expected rise comes from the engine's own filters at the same settings, so the test
    // checks the whole path, window to output, against the DSP, within 1 dB.
    const double expected = engineGainDb(raised, 1000.0f);
    std::printf("tone %.2f dBFS -> %.2f dBFS: +%.2f dB (engine's band gain %.2f dB)\n", before, after, after - before,
                expected);
    EXPECT_NEAR(after - before, expected, 1.0);
    // The band's gain reaches the settings file on its own, while the program is still running.
    ASSERT_TRUE(waitFor([&] { return readSettings().audio.dsp.eqGainDb[kToneBand] == 12.0f; }, 10s));
    EXPECT_TRUE(readSettings().audio.vocal.microphones[0].enabled);

    // Back up to the card: Mute takes the tone out of the output.
    scrollToTop(twin);
    clickItem(twin, card, LayoutTwin::idIn(card, tavorn::ui::tr("Mute")));
    EXPECT_TRUE(waitFor([&] { return recorder.lastLevelDb(0.3) < -70.0; }, 30s)) << recorder.lastLevelDb(0.3);
    confirmExit();
    EXPECT_TRUE(readSettings().audio.vocal.microphones[0].mute);
    // The GUI layout file is written next to the settings file, not in the working folder `work`.
    EXPECT_TRUE(fs::exists(settingsFolder() / "imgui.ini")) << "the layout file sits beside the settings";
    EXPECT_FALSE(fs::exists(work / "imgui.ini")) << "not in the folder the program was started from";
}

TEST_F(AudioSetupProgram, TypedTargetLevelIsClampedAndPresetsSurviveARestart) {
    NullSink outSink("tavorn_e2e_presets_" + std::to_string(::getpid()));
    ASSERT_FALSE(outSink.moduleId.empty());
    const tavorn::persistence::UserSettings settings = playingInto(outSink);
    writeSettings(settings);
    // The count of presets the default settings come with; the saved file must hold exactly one
    // more.
    const std::size_t builtIn = settings.audio.vocal.reverbPresets.size();

    start();
    LayoutTwin twin(shown(settings));
    openAudioWindow(twin);
    ImGuiWindow* audio = twin.audioWindow();
    const ImGuiID nameField = LayoutTwin::idIn(audio, "Preset name");
    const ImGuiID save = LayoutTwin::idIn(audio, tavorn::ui::tr("Save / Overwrite Preset"));

    // Scrolling to "Early reflections" brings the preset name field and the reverb controls into
    // view.
    scrollTo(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Early reflections")));
    clickItem(twin, audio, nameField);
    typeText(twin, "Club", false);
    clickItem(twin, audio, save);
    // Ctrl-click opens Pre-delay as a text field; 50 typed with Enter becomes the new value, and
    // saving with the name "Club" still in the field overwrites that preset.
    clickItem(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Pre-delay")), true);
    typeText(twin, "50", true);
    clickItem(twin, audio, save); // overwrites "Club"
    clickItem(twin, audio, nameField);
    // An empty type only runs the twin's frames after the click on the field, so its text field is
    // active before Ctrl+A.
    twin.typeText("", false);
    {
        ImGuiIO& io = ImGui::GetIO();
        // Ctrl+A selects the whole "Club" in the twin and in the program, so typing "Gone"
        // replaces it and does not append to it.
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        io.AddKeyEvent(ImGuiKey_A, true);
        twin.frame();
        io.AddKeyEvent(ImGuiKey_A, false);
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        twin.frame();
        ASSERT_EQ(std::system("xdotool key ctrl+a"), 0);
    }
    typeText(twin, "Gone", false);
    clickItem(twin, audio, save);
    // "Club" and "Gone" are both in the file before Delete Preset removes "Gone", the preset just
    // saved.
    ASSERT_TRUE(waitFor([&] { return readSettings().audio.vocal.reverbPresets.size() == builtIn + 2; }, 10s));
    clickItem(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Delete Preset")));

    const ImGuiID target = LayoutTwin::idIn(audio, tavorn::ui::tr("Target level"));
    scrollTo(twin, audio, target);
    clickItem(twin, audio, target, true);
    // -40 lies under the target level's range; the wait below expects the engine's clamp of -30 in
    // the file.
    typeText(twin, "-40", true);
    ASSERT_TRUE(waitFor([&] { return readSettings().audio.dsp.targetRmsDb == -30.0f; }, 10s))
        << "the engine's clamp comes back into the window and the file: " << readSettings().audio.dsp.targetRmsDb;
    confirmExit();

    // A restart brings the presets back and keeps them.
    start();
    confirmExit();
    const auto saved = readSettings();
    ASSERT_EQ(saved.audio.vocal.reverbPresets.size(), builtIn + 1);
    // "Club" is the last preset, after the built-in ones.
    const auto& club = saved.audio.vocal.reverbPresets.back();
    EXPECT_EQ(club.name, "Club");
    EXPECT_FLOAT_EQ(club.settings.preDelayMs, 50.0f) << "overwritten with the changed pre-delay";
    for (const auto& preset : saved.audio.vocal.reverbPresets) {
        EXPECT_NE(preset.name, "Gone");
    }
    EXPECT_FLOAT_EQ(saved.audio.dsp.targetRmsDb, -30.0f);
}

TEST_F(AudioSetupProgram, FrenchIsDrawnAndWritten) {
    start();
    LayoutTwin twin(tavorn::audio::AudioSetupSettings{});
    twin.openSettings();
    clickToolbar(tavorn::app::ToolbarButton::Settings);
    const Capture english = settle();

    ImGuiWindow* settingsWindow = twin.settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    const ImRect area = settingsWindow->Rect();
    // The tab's label is the English one, because the interface is still in English when its id is
    // taken.
    const ImGuiID interfaceTab = twin.settingsTab("INTERFACE");
    clickItem(twin, settingsWindow, LayoutTwin::idIn(interfaceTab, "##Language"));
    ImGuiWindow* popup = LayoutTwin::comboPopup();
    ASSERT_NE(popup, nullptr);
    // The language combo's list is a popup window, found as the last active "##Combo_" window, and
    // the item is hashed on the popup's id.
    clickItem(twin, popup, LayoutTwin::idIn(popup, "Français"));
    EXPECT_EQ(tavorn::ui::activeLanguage, 1);
    const Capture french = settle();
    // Counts the pixels that changed inside the settings window between the English and the French
    // screenshot; more than 800 means its texts were redrawn in the new language.
    const int changed = french.differences(english, static_cast<int>(area.Min.x), static_cast<int>(area.Min.y),
                                           static_cast<int>(area.Max.x), static_cast<int>(area.Max.y));
    EXPECT_GT(changed, 800) << "the settings window's texts are drawn in French";
    EXPECT_TRUE(waitFor(
        [&] {
            std::ifstream in(settingsPath());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The exact spacing matches the file as the settings store writes it.
            return text.find("\"language\": \"fr\"") != std::string::npos;
        },
        10s));
    confirmExit();
}

TEST_F(AudioSetupProgram, EngineOpenedAfterStartUpByApply) {
    // No sound server at start: its socket is only a name; no ALSA device, no JACK server.
    const fs::path pulseDir = root / "late-pulse";
    fs::create_directories(pulseDir);
    const std::string socket = (pulseDir / "native").string();
    std::ofstream(root / "asound.conf") << "\n";
    // A song of one tone, with a CD+G file beside it, in a folder the operator will scan.
    const fs::path music = root / "music";
    constexpr double kSongHz = 440.0;
    fs::create_directories(music);
    ASSERT_TRUE(tavorn::test::writeSineMp3(music / "Late Band - First Tone.mp3", 20.0, kSongHz)) << "lame";
    tavorn::test::CdgWriter cdg;
    cdg.memoryPreset(1);
    // Pads the CD+G file to 20 × 300 packets, twenty seconds at CD+G's 300 packets per second, the
    // length of the MP3.
    cdg.padding(20 * 300 - cdg.packetCount());
    cdg.save(music / "Late Band - First Tone.cdg");

    start({{"PULSE_SERVER", "unix:" + socket}, {"ALSA_CONFIG_PATH", (root / "asound.conf").string()}});
    // The pixel count of the player status while the output is missing; it is compared again once
    // the set-up has been applied.
    const int unavailable = playerStatusPixels(settle());

    // The operator starts the server (plugs the interface in), then applies the set-up.
    ProgramRun server("/usr/bin/pulseaudio",
                      {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--disallow-exit",
                       "--realtime=no", "--high-priority=no", "--no-cpu-limit=yes", "--disable-shm=yes", "-L",
                       "module-native-protocol-unix socket=" + socket, "-L",
                       "module-null-sink sink_name=late_sink rate=48000", "-L", "module-always-sink"},
                      root, root,
                      {{"PULSE_RUNTIME_PATH", pulseDir.string()},
                       {"PULSE_SERVER", "unix:" + socket},
                       // The test server holds the session bus name; this one goes without the bus.
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string()}});
    const std::string pactl = "pactl -s unix:" + socket;
    // The late server is ready once `pactl info` answers on its socket.
    ASSERT_TRUE(waitFor([&] { return !runCommand(pactl + " info 2>/dev/null").empty(); }, 30s)) << "late server";

    LayoutTwin twin(tavorn::audio::AudioSetupSettings{});
    openAudioWindow(twin);
    ImGuiWindow* audio = twin.audioWindow();
    const ImGuiID apply = LayoutTwin::idIn(audio, tavorn::ui::tr("Apply Audio Setup"));
    scrollTo(twin, audio, apply);
    clickItem(twin, audio, apply);
    // A sink input on the new server shows the engine opened there after Apply.
    EXPECT_TRUE(waitFor([&] { return !runCommand(pactl + " list short sink-inputs 2>/dev/null").empty(); }, 30s))
        << "the program plays into the new server";
    clickItem(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Close"))); // uncovers the player column
    // The status text gets shorter once the warning goes, so it covers at least 200 pixels fewer.
    EXPECT_TRUE(waitFor([&] { return playerStatusPixels(x11.capture(window)) < unavailable - 200; }, 10s))
        << "the warning about the missing output is gone: the status is \"Audio setup applied\"";

    // The operator scans the folder, double-clicks the song into the queue and presses Play: the
    // song's tone sounds on the new server.
    PanelHands hands(x11, window);
    hands.parkPointer();
    LibraryControls library;
    ASSERT_TRUE(tavorn::test::panels::findLibraryControls(settle(), library)) << "the music folder field and Scan";
    ASSERT_TRUE(hands.typeIntoField(library.folderField, music.string())) << "the music folder typed";
    ASSERT_TRUE(hands.click(library.scanButton.cx(), library.scanButton.cy()));
    hands.parkPointer();
    ASSERT_TRUE(waitFor(
        [&] {
            const Capture shot = x11.capture(window);
            return tavorn::test::panels::findLibraryControls(shot, library) &&
                tavorn::test::panels::firstRowSelected(shot, library);
        },
        30s))
        << "the scanned song is listed";
    ASSERT_TRUE(hands.doubleClickUntilQueued(library.searchField.x0 + 40, library.firstRowY, 1)) << "queued";
    const auto primary = tavorn::test::panels::playerPrimaryButtons(settle());
    ASSERT_FALSE(primary.empty()) << "the Play button";
    // The recorder starts after queuing and before Play, and records the new server's null sink
    // through its monitor.
    ServerRecording recording("unix:" + socket, "late_sink.monitor", root / "recorder");
    // 9600 frames, 0.2 s at 48,000 Hz, show that the recorder is running before Play is pressed.
    ASSERT_TRUE(waitFor([&] { return recording.frames() > 9600; }, 30s)) << "the new server's sink is recorded";
    // Frames recorded before Play; toneOfLast only judges sound after this point.
    const std::size_t beforePlay = recording.frames();
    ASSERT_TRUE(hands.click(primary[0].cx(), primary[0].cy()));
    hands.parkPointer();
    // The tone has started when the last half second holds it; a second later the whole second is the
    // tone. Each judged by the median of its short windows on the music's own time line, with the
    // machine's dropouts cut out, no more of them than a busy machine makes.
    auto toneOfLast = [&](std::size_t frames, double& share, double& level) {
        const std::vector<float> sound = withoutGaps(recording.take()).stereo;
        const std::size_t end = sound.size() / 2;
        // Until enough frames have come since Play, there is nothing to judge and the wait goes
        // on.
        if (end < beforePlay + frames) {
            return false;
        }
        const HeldTone tone = heldTone(sound, end - frames, frames, kSongHz);
        share = tone.share;
        level = tone.levelDb;
        return true;
    };
    double share = 0.0, level = -200.0;
    // 24,000 frames are the last half second; the tone has started once it makes up more than half
    // of it at more than -40 dBFS.
    const bool started = waitFor([&] { return toneOfLast(24000, share, level) && share > 0.5 && level > -40.0; }, 60s);
    ASSERT_TRUE(started) << "the song's " << kSongHz << " Hz tone at the new server's sink: share " << share << ", "
                         << level << " dBFS";
    const std::size_t heard = recording.frames();
    // A further second, 48,000 frames, is recorded and judged in full before the stall check.
    ASSERT_TRUE(waitFor([&] { return recording.frames() >= heard + 48000; }, 30s));
    ASSERT_TRUE(toneOfLast(48000, share, level));
    std::printf("song tone at the late server's sink: share %.2f, %.1f dBFS\n", share, level);
    // Checks that the dropouts cut from the recording stay within bounds, so any gaps are the
    // machine's and not a stalled song.
    const ::testing::AssertionResult cut = cutWithinBounds(withoutGaps(recording.take()));
    std::printf("the machine's gaps: %s\n", cut.message());
    EXPECT_TRUE(cut) << "the song plays without stalling";
    EXPECT_GT(share, 0.6) << "the song plays on as its tone";
    EXPECT_GT(level, -30.0);
    confirmExit();
    server.signal(SIGTERM);
    server.waitExit(30s);
}

TEST_F(AudioSetupProgram, VanishedDeviceFailsAndKeepsThePreviousSetup) {
    auto outSink = std::make_unique<NullSink>("tavorn_e2e_vanish_" + std::to_string(::getpid()));
    ASSERT_FALSE(outSink->moduleId.empty());
    const std::string deviceName = outSink->name;
    const tavorn::persistence::UserSettings settings = playingInto(*outSink);
    writeSettings(settings);
    start();
    // The status pixels while the output works; the failure message covers more pixels.
    const int ready = playerStatusPixels(settle());
    LayoutTwin twin(shown(settings));
    openAudioWindow(twin);

    // The sink is removed after the program opened it, so the next Apply targets a device that is
    // gone.
    outSink->unload(); // the interface is unplugged
    ImGuiWindow* audio = twin.audioWindow();
    clickItem(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Audio buffer")));
    ImGuiWindow* popup = LayoutTwin::comboPopup();
    ASSERT_NE(popup, nullptr);
    clickItem(twin, popup, LayoutTwin::idIn(popup, "256 frames"));
    // The twin's working copy holds the new buffer size, so the click hit the same item in both.
    EXPECT_EQ(tavorn::ui::OperatorUiTestAccess{twin.operatorUi()}.audioSetup().bufferFrames, 256);
    const ImGuiID apply = LayoutTwin::idIn(audio, tavorn::ui::tr("Apply Audio Setup"));
    scrollTo(twin, audio, apply);
    clickItem(twin, audio, apply);
    clickItem(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Close"))); // uncovers the player column
    EXPECT_TRUE(waitFor([&] { return playerStatusPixels(x11.capture(window)) > ready + 200; }, 10s))
        << "the player column shows \"Audio setup failed: ...\"";
    confirmExit();
    const auto saved = readSettings();
    // A failed Apply keeps the previous set-up in the file: the old device name, and a buffer size
    // of 0, not the 256 just chosen.
    EXPECT_EQ(saved.audio.deviceName, deviceName) << "the previous set-up is kept";
    EXPECT_EQ(saved.audio.bufferFrames, 0);
}

TEST_F(AudioSetupProgram, HostileSettingsFileOpensClampedAndIsNotLost) {
    NullSink outSink("tavorn_e2e_hostile_" + std::to_string(::getpid()));
    ASSERT_FALSE(outSink.moduleId.empty());
    // A file the store wrote, then every number of the audio set-up made huge and the presets many.
    writeSettings(playingInto(outSink));
    nlohmann::json document;
    {
        std::ifstream in(settingsPath(), std::ios::binary);
        document = nlohmann::json::parse(in);
    }
    // Names of 10,000 characters for the microphone devices and the presets.
    const std::string longName(10000, 'n');
    nlohmann::json& audioObject = document["audio"];
    audioObject["bufferFrames"] = 1e12;
    nlohmann::json& dsp = audioObject["dsp"];
    dsp["eqEnabled"] = true;
    for (int i = 0; i < 32; ++i) {
        // Even bands get -1e300 and odd bands +1e300; the expectations below read them back as -12
        // and +12 dB.
        dsp["eqGainDb"][i] = i % 2 ? 1e300 : -1e300;
    }
    for (const char* key : {"targetRmsDb", "maxCutDb", "analysisFloorDb", "limiterCeilingDb"}) {
        dsp[key] = 1e300;
    }
    dsp["maxBoostDb"] = -1e300;
    dsp["limiterReleaseMs"] = -1e300;
    nlohmann::json& vocal = audioObject["vocal"];
    vocal["trackLevelDb"] = 1e300;
    vocal["vocalDryLevelDb"] = -1e300;
    // 3.4e38 lies near the largest float, unlike 1e300, which lies beyond it.
    vocal["reverbLevelDb"] = 3.4e38;
    vocal["masterLevelDb"] = -1e300;
    for (nlohmann::json& mic : vocal["microphones"]) {
        mic["gainDb"] = 1e300;
        mic["pan"] = -1e300;
        mic["highPassHz"] = 1e300;
        mic["bassEqDb"] = 1e300;
        mic["midEqDb"] = -1e300;
        mic["trebleEqDb"] = 3.4e38;
        mic["reverbSend"] = 1e300;
        mic["deviceName"] = longName;
    }
    vocal["reverb"]["decaySeconds"] = 1e300;
    vocal["reverb"]["highCutHz"] = -1e300;
    nlohmann::json presets = nlohmann::json::array();
    // 500 presets; the file read back afterwards holds 64 of them.
    for (int i = 0; i < 500; ++i) {
        presets.push_back({{"name", longName + std::to_string(i)},
                           {"settings", {{"decaySeconds", 1e300}, {"roomSize", -1e300}, {"preDelayMs", 123456789.0}}}});
    }
    vocal["reverbPresets"] = presets;
    std::ofstream(settingsPath(), std::ios::binary) << document.dump(2) << "\n";

    start();
    const Capture idle = settle();
    // The twin starts from the file as read back now, so it draws the window the program shows.
    LayoutTwin twin(shown(readSettings()));
    openAudioWindow(twin);
    ImGuiWindow* audio = twin.audioWindow();
    const Capture open = settle();
    // More than 20,000 pixels changed over the audio window's rectangle show it was drawn with
    // these values.
    EXPECT_GT(open.differences(idle, static_cast<int>(audio->Pos.x), static_cast<int>(audio->Pos.y),
                               static_cast<int>(audio->Pos.x + audio->Size.x),
                               static_cast<int>(audio->Pos.y + audio->Size.y)),
              20000)
        << "the audio set-up window is drawn";
    // Scrolling to the window's end makes every row of the window get drawn once.
    scrollTo(twin, audio, LayoutTwin::idIn(audio, tavorn::ui::tr("Apply Audio Setup")));
    confirmExit();
    // The program must have saved the settings at exit without an error.
    EXPECT_EQ(run->stderrText().find("Unable to save user settings"), std::string::npos) << run->stderrText();

    tavorn::persistence::UserSettings saved;
    std::string error;
    ASSERT_TRUE(readSettings(saved, error)) << error;
    const tavorn::audio::AudioSetupSettings& a = saved.audio;
    EXPECT_EQ(a.vocal.reverbPresets.size(), 64u);
    // 10,000 'n' followed by "0", the first preset's index: the long names are kept, not cut.
    EXPECT_EQ(a.vocal.reverbPresets[0].name.size(), 10001u);
    EXPECT_FLOAT_EQ(a.dsp.targetRmsDb, -8.0f);
    EXPECT_FLOAT_EQ(a.dsp.maxBoostDb, 0.0f);
    EXPECT_FLOAT_EQ(a.dsp.eqGainDb[0], -12.0f);
    EXPECT_FLOAT_EQ(a.dsp.eqGainDb[1], 12.0f);
    EXPECT_FLOAT_EQ(a.vocal.masterLevelDb, -60.0f);
    EXPECT_FLOAT_EQ(a.vocal.microphones[0].gainDb, 24.0f);
    EXPECT_FLOAT_EQ(a.vocal.microphones[1].pan, -1.0f);
    EXPECT_FLOAT_EQ(a.vocal.reverb.decaySeconds, 10.0f);
    // The preset's pre-delay of 123,456,789 ms is read back as 199.
    EXPECT_FLOAT_EQ(a.vocal.reverbPresets[3].settings.preDelayMs, 199.0f);
    // The sink name is unchanged: the output device's name was left as the store wrote it.
    EXPECT_EQ(a.deviceName, outSink.name);
}

// No sound server to reach and the interface in French: "nan" typed into the target level and a number
// beyond float into the release never reach the settings file, which the next start reads whole, with
// the language and the rest of the set-up.
TEST_F(AudioSetupProgram, TypedNonNumbersWithoutASoundServerKeepTheSettingsFile) {
    tavorn::persistence::UserSettings settings;
    settings.language = "fr";
    settings.audio.dsp.eqGainDb[4] = 5.0f;
    settings.audio.vocal.masterLevelDb = -6.5f;
    settings.audio.vocal.reverbPresets.push_back({"Club", tavorn::audio::VocalReverbSettings{}});
    writeSettings(settings);
    std::ofstream(root / "asound.conf") << "\n";
    // A socket path with no server and an empty ALSA configuration leave the program with no sound
    // output.
    const std::map<std::string, std::string> noServer = {
        {"PULSE_SERVER", "unix:" + (root / "no-such-socket").string()},
        {"ALSA_CONFIG_PATH", (root / "asound.conf").string()}};
    // Set before the twin is built, so the twin looks up the French labels the program draws.
    tavorn::ui::activeLanguage = 1; // the twin draws the French window the program shows
    start(noServer);
    LayoutTwin twin(shown(settings));
    openAudioWindow(twin);
    ImGuiWindow* audio = twin.audioWindow();
    const ImGuiID target = LayoutTwin::idIn(audio, tavorn::ui::tr("Target level"));
    scrollTo(twin, audio, target);
    clickItem(twin, audio, target, true);
    // "nan" is typed into the target level with Ctrl-click and Enter; below, the field keeps -18
    // dB.
    typeText(twin, "nan", true);
    const ImGuiID release = LayoutTwin::idIn(audio, tavorn::ui::tr("Release"));
    scrollTo(twin, audio, release);
    clickItem(twin, audio, release, true);
    // 1e39 is beyond the largest float; below, the release is read back as 1000 ms, the value a
    // number over the range gives.
    typeText(twin, "1e39", true);
    const tavorn::audio::AudioDspSettings& typed =
        tavorn::ui::OperatorUiTestAccess{twin.operatorUi()}.audioSetup().dsp;
    // The twin's working copy is checked too, so the twin and the program agree on what was typed.
    EXPECT_EQ(typed.targetRmsDb, -18.0f) << "the twin's entry refused the NaN too";
    EXPECT_EQ(typed.limiterReleaseMs, 1000.0f);
    confirmExit();
    EXPECT_EQ(run->stderrText().find("Unable to save user settings"), std::string::npos) << run->stderrText();

    start(noServer);
    confirmExit();
    // The second start must read the file without a warning and without setting it aside under the
    // ".unreadable" name.
    EXPECT_EQ(run->stderrText().find("User settings warning"), std::string::npos) << run->stderrText();
    fs::path kept = settingsPath();
    kept += ".unreadable";
    EXPECT_FALSE(fs::exists(kept)) << "the settings file was refused at the second start";
    tavorn::persistence::UserSettings saved;
    std::string error;
    // The file is loaded again with the store itself; the language, the EQ band, the master level
    // and the "Club" preset written before the first start must all be kept.
    ASSERT_TRUE(tavorn::persistence::UserSettingsStore().load(settingsPath(), saved, error)) << error;
    EXPECT_EQ(saved.language, "fr");
    EXPECT_EQ(saved.audio.dsp.targetRmsDb, -18.0f) << "the NaN was refused";
    EXPECT_EQ(saved.audio.dsp.limiterReleaseMs, 1000.0f) << "the number beyond float counts as above the range";
    EXPECT_EQ(saved.audio.dsp.eqGainDb[4], 5.0f);
    EXPECT_EQ(saved.audio.vocal.masterLevelDb, -6.5f);
    ASSERT_FALSE(saved.audio.vocal.reverbPresets.empty());
    EXPECT_EQ(saved.audio.vocal.reverbPresets.back().name, "Club");
}

} // namespace
