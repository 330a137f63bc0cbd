// SPDX-License-Identifier: Zlib
// The screen and the checked windowing calls against real SDL, rendering offscreen.
#include <zorv/CSDL.h>
#include <zorv/CScreen.h>

#include "TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>

// The GL drivers behind SDL's renderer keep allocations to the end and are unloaded before the
// leak check, which then cannot tell their leaks from ours; AddressSanitizer reads this at start.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr int kW = 64, kH = 48;

// What the renderer holds now, as ARGB8888 words.
std::vector<uint32_t> ReadBack(const CScreen& screen)
{
    std::vector<uint32_t> words(size_t(screen.width) * screen.height);
    EXPECT_EQ(SDL_RenderReadPixels(screen.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, words.data(), screen.width * 4),
              0)
        << SDL_GetError();
    return words;
}

class ScreenTest : public ::testing::Test
{
  protected:
    void SetUp() override { screen.Open("Screen test", kW, kH); }
    void TearDown() override { screen.Close(); }
    CScreen screen;
};

TEST_F(ScreenTest, OpenKeepsTheSizeAndMakesNoFramebuffer)
{
    EXPECT_EQ(screen.width, kW);
    EXPECT_EQ(screen.height, kH);
    EXPECT_NE(screen.window, nullptr);
    EXPECT_NE(screen.renderer, nullptr);
    EXPECT_EQ(screen.pixels, nullptr);
    int w, h;
    SDL_GetWindowSize(screen.window, &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_STREQ(SDL_GetWindowTitle(screen.window), "Screen test");
}

TEST_F(ScreenTest, FreshFramebufferIsAllZeroBytes)
{
    screen.CreateBuffer();
    ASSERT_NE(screen.pixels, nullptr);
    const std::vector<uint8_t> zeros(size_t(kW) * kH * 4, 0);
    EXPECT_EQ(std::memcmp(screen.pixels, zeros.data(), zeros.size()), 0);
    uint32_t format;
    int access, w, h;
    ASSERT_EQ(SDL_QueryTexture(screen.texture, &format, &access, &w, &h), 0);
    EXPECT_EQ(format, uint32_t(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(access, int(SDL_TEXTUREACCESS_STATIC));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
}

TEST_F(ScreenTest, ClearWithoutAFramebufferClearsTheRenderer)
{
    screen.Clear(CColor(10, 20, 30, 40));
    uint8_t r, g, b, a;
    ASSERT_EQ(SDL_GetRenderDrawColor(screen.renderer, &r, &g, &b, &a), 0);
    EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({10, 20, 30, 40}));
    for (uint32_t word : ReadBack(screen))
        ASSERT_EQ(word & 0x00FFFFFFu, 0x000A141Eu);
}

TEST_F(ScreenTest, ClearWithAFramebufferTouchesOnlyTheArray)
{
    screen.Clear(CColor(0, 0, 255));
    screen.CreateBuffer();
    screen.Clear(CColor(1, 2, 3, 4));
    for (int i = 0; i < kW * kH; ++i)
        ASSERT_EQ(screen.pixels[i], CColor(1, 2, 3, 4));
    // The renderer still holds the earlier blue clear and its draw colour is unchanged.
    for (uint32_t word : ReadBack(screen))
        ASSERT_EQ(word & 0x00FFFFFFu, 0x000000FFu);
    uint8_t r, g, b, a;
    SDL_GetRenderDrawColor(screen.renderer, &r, &g, &b, &a);
    EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({0, 0, 255, 255}));
}

// Direct3D discards what it presented, so the renderer cannot be read back after a present there:
// the end-to-end test of zorv.exe checks the window itself.
#ifndef _WIN32
TEST_F(ScreenTest, PresentShowsTheFramebuffer)
{
    screen.CreateBuffer();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            screen.pixels[y * kW + x] = CColor(uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y), 255);
    screen.Present();
    const std::vector<uint32_t> shown = ReadBack(screen);
    for (int i = 0; i < kW * kH; ++i)
        ASSERT_EQ(shown[i] & 0x00FFFFFFu, screen.pixels[i].Packed() & 0x00FFFFFFu) << "pixel " << i;
}
#endif

TEST(ScreenLifecycle, CloseWithoutAFramebuffer)
{
    CScreen screen;
    screen.Open("bare", 16, 16);
    screen.Present();
    screen.Close();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(ScreenLifecycle, CloseOfABufferOfTheCallersFreesNothing)
{
    const std::unique_ptr<CColor[]> buffer(new CColor[4 * 3]);
    CScreen screen;
    screen.DrawInto(buffer.get(), 4, 3);
    screen.Close();
    EXPECT_EQ(screen.pixels, nullptr);
    buffer[11] = CColor(1, 2, 3);
}

using SdlDeathTest = ::testing::Test;

TEST_F(SdlDeathTest, StartupFailuresName)
{
    EXPECT_FATAL(
        {
            SDL_setenv("SDL_VIDEODRIVER", "nosuch", 1);
            gScreen.Open("Zorv", 640, 480);
        },
        "Error in CSDL::Init : nosuch not available\n");
#ifndef _WIN32
    // The dummy driver has no accelerated renderer (on Windows it finds one).
    EXPECT_FATAL(
        {
            SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
            gScreen.Open("Zorv", 640, 480);
        },
        "Error in CSDL::CreateRenderer : Couldn't find matching render driver\n");
#endif
}

// A display as X11 and Wayland systems have one.
#ifndef _WIN32
TEST_F(SdlDeathTest, NoDisplayUnlessADriverIsChosen)
{
    // SDL's own choice without a window system is a driver that shows nothing. (A runtime folder
    // keeps Wayland's client quiet on standard error, which the test reads.)
    const std::string runtime = ScratchPath("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    for (const char* display : {"", ":97"})
        EXPECT_FATAL(
            {
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("WAYLAND_DISPLAY");
                setenv("DISPLAY", display, 1);
                gSDL.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
            },
            "Error in CSDL::Init : No display is available\n");
    // Named by the user, the same driver is taken; without video, no display is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gSDL.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    gSDL.Quit();
    EXPECT_EXIT(
        {
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            gSDL.Init(SDL_INIT_TIMER);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

TEST_F(SdlDeathTest, EveryCheckedCallStops)
{
    // Calls on handles that do not exist: SDL reports each, and each stops with its label.
    EXPECT_FATAL(
        {
            SDL_setenv("SDL_VIDEODRIVER", "nosuch", 1);
            gSDL.CreateWindow("Zorv", 0, 0, 10, 10, 0);
        },
        "Error in CSDL::CreateWindow : nosuch not available\n");
    EXPECT_FATAL(gSDL.CreateRenderer(nullptr, -1, 0),
                 "Error in CSDL::CreateRenderer : Parameter 'window' is invalid\n");
    EXPECT_FATAL(gSDL.SetRenderDrawColor(nullptr, 1, 2, 3, 4),
                 "Error in CSDL::SetRenderDrawColor : Parameter 'renderer' is invalid\n");
    EXPECT_FATAL(gSDL.RenderClear(nullptr), "Error in CSDL::RenderClear : Parameter 'renderer' is invalid\n");
    EXPECT_FATAL(gSDL.CreateTexture(nullptr, SDL_PIXELFORMAT_ARGB8888, 0, 4, 4),
                 "Error in CSDL::CreateTexture : Parameter 'renderer' is invalid\n");
    const uint32_t pixel = 0;
    EXPECT_FATAL(gSDL.UpdateTexture(nullptr, nullptr, &pixel, 4),
                 "Error in CSDL::UpdateTexture : Parameter 'texture' is invalid\n");
    EXPECT_FATAL(gSDL.RenderCopy(nullptr, nullptr, nullptr, nullptr),
                 "Error in CSDL::RenderCopy : Parameter 'renderer' is invalid\n");
}

TEST_F(SdlDeathTest, SdlTextPrintsOnOneLine)
{
    // A driver's name from the environment reaches SDL's text; the line escapes its control
    // characters as it does a path's.
    EXPECT_FATAL(
        {
            SDL_setenv("SDL_VIDEODRIVER", "no\nsuch\x1b[2J", 1);
            gSDL.CreateWindow("Zorv", 0, 0, 10, 10, 0);
        },
        "Error in CSDL::CreateWindow : no\\nsuch\\x1b[2J not available\n");
}

TEST_F(SdlDeathTest, SizesBeyondTheLimits)
{
    EXPECT_FATAL(gScreen.Open("Zorv", 100000, 16), "Error in CSDL::CreateWindow : Window is too large.\n");

    // A texture one pixel wider than the renderer takes.
    CScreen probe;
    probe.Open("probe", 16, 16);
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(probe.renderer, &info), 0);
    probe.Close();
    ASSERT_GT(info.max_texture_width, 0);
    EXPECT_FATAL(
        {
            gScreen.Open("Zorv", 16, 16);
            gScreen.width = info.max_texture_width + 1;
            gScreen.CreateBuffer();
        },
        "Error in CSDL::CreateTexture : Texture dimensions are limited to " + std::to_string(info.max_texture_width) +
            "x" + std::to_string(info.max_texture_height) + "\n");
}

} // namespace
