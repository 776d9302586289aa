// Each third-party library does the one thing the player needs of it.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <audioapi/libs/signalsmith-stretch/signalsmith-stretch.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>
#include <miniaudio.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 16-bit mono PCM WAV of a sine tone, built in memory.
std::vector<std::uint8_t> makeWav(int sampleRate, int frames, double hz) {
    // Bytes are appended in file order; both helpers write little-endian, low byte first, so
    // put32(16) appends 10 00 00 00.
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    // Two bytes per mono 16-bit frame: 44100 frames give 88200 data bytes.
    const std::uint32_t dataBytes = std::uint32_t(frames) * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: 4 bytes of WAVE, 24 of the fmt chunk and 8
    // of the data header make the 36, plus the samples.
    put32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // A 16-byte fmt chunk, then format 1 (PCM) and one channel.
    put32(16);
    put16(1);
    put16(1);
    put32(std::uint32_t(sampleRate));
    // Byte rate and block align both follow from one channel of 2 bytes per frame.
    put32(std::uint32_t(sampleRate) * 2);
    put16(2);
    put16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    // The amplitude of 16000 stays inside the int16 range; converting through int16_t first keeps
    // negative samples as their two's complement bit pattern.
    for (int i = 0; i < frames; ++i)
        put16(std::uint16_t(std::int16_t(std::lround(16000.0 * std::sin(2.0 * kPi * hz * i / sampleRate)))));
    return out;
}

} // namespace

TEST(Dependencies, MiniaudioDecodesWavToStereoFloatAt48k) {
    const auto wav = makeWav(44100, 44100, 440.0);
    // The config asks for 32-bit float, two channels and 48000 Hz, so the decoder must convert the
    // 44100 Hz mono source in both channel count and rate.
    ma_decoder_config config = ma_decoder_config_init(ma_format_f32, 2, 48000);
    ma_decoder decoder;
    ASSERT_EQ(ma_decoder_init_memory(wav.data(), wav.size(), &config, &decoder), MA_SUCCESS);
    std::vector<float> samples(48000 * 2 * 2);
    ma_uint64 framesRead = 0;
    // Requesting 96000 frames, twice what one second of source yields, lets the read stop at the
    // end of the stream, so framesRead shows the resampled length: one second at 48 kHz is about
    // 48000 frames.
    ASSERT_EQ(ma_decoder_read_pcm_frames(&decoder, samples.data(), 48000 * 2, &framesRead), MA_SUCCESS);
    ma_decoder_uninit(&decoder);
    EXPECT_NEAR(double(framesRead), 48000.0, 2.0);
    float peak = 0.0f;
    for (ma_uint64 i = 0; i < framesRead * 2; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    // 16000 / 32768 is about 0.488 on the float scale, and the peak over both channels must land
    // within 0.02 of it.
    EXPECT_NEAR(peak, 16000.0f / 32768.0f, 0.02f);
}

TEST(Dependencies, SignalsmithStretchesToTheRequestedLength) {
    signalsmith::stretch::SignalsmithStretch<float> stretch;
    // One channel at 48000 Hz, the rate the input tone below is generated at.
    stretch.presetDefault(1, 48000.0f);
    const int inFrames = 48000;
    const int outFrames = 60000;
    std::vector<float> in(inFrames), out(outFrames);
    for (int i = 0; i < inFrames; ++i)
        in[std::size_t(i)] = 0.5f * float(std::sin(2.0 * kPi * 440.0 * i / 48000.0));
    float* inPtr = in.data();
    float* outPtr = out.data();
    // Giving 60000 output frames for 48000 input asks for a result 1.25 times as long; the
    // stretcher takes one buffer pointer per channel.
    stretch.process(&inPtr, inFrames, &outPtr, outFrames);
    double energy = 0.0;
    // Only frames 15000 to 44999 are summed; a sine of amplitude 0.5 has a mean square of 0.125,
    // and the check wants more than 0.05 there.
    for (int i = outFrames / 4; i < outFrames * 3 / 4; ++i)
        energy += double(out[std::size_t(i)]) * out[std::size_t(i)];
    EXPECT_GT(energy / (outFrames / 2), 0.05);
}

TEST(Dependencies, SdlAndImguiDrawAFrameOffscreen) {
    // The hint has to be set before SDL_Init to select the offscreen video driver, so no display
    // is needed.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ASSERT_TRUE(SDL_CreateWindowAndRenderer("deps", 320, 200, 0, &window, &renderer)) << SDL_GetError();
    IMGUI_CHECKVERSION();
    static_assert(IMGUI_VERSION_NUM >= 19200, "the SDL3 back ends need Dear ImGui 1.92 or later");
    ImGui::CreateContext();
    // A null IniFilename keeps ImGui from reading or writing its settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(ImGui_ImplSDL3_InitForSDLRenderer(window, renderer));
    ASSERT_TRUE(ImGui_ImplSDLRenderer3_Init(renderer));
    // Both back ends start their frame before ImGui::NewFrame.
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("Hello");
    ImGui::TextUnformatted("Karaoke");
    ImGui::End();
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    // Reading the pixels back after drawing shows the renderer produced a frame; the returned
    // surface belongs to the caller and is freed here.
    SDL_Surface* pixels = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(pixels, nullptr);
    SDL_DestroySurface(pixels);
    // Teardown runs in the reverse order of setup.
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

TEST(Dependencies, JsonXmlAndImageCodecs) {
    const auto json = nlohmann::json::parse(R"({"format":"x","n":2})");
    EXPECT_EQ(json.at("n").get<int>(), 2);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<a b=\"3\"/>"));
    EXPECT_EQ(doc.child("a").attribute("b").as_int(), 3);

    // A 1x1 opaque red PNG.
    const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                                 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
                                 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes stb return RGBA whatever the file holds, so rgba[0] is red and
    // rgba[3] is alpha.
    unsigned char* rgba = stbi_load_from_memory(png, int(sizeof(png)), &w, &h, &channels, 4);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[3], 255);
    stbi_image_free(rgba);
}
