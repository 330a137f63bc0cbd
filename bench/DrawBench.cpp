// SPDX-License-Identifier: Zlib
// Circles of any radius cost what the screen they cross costs: each beside a fill of the whole
// screen, the most that any of them can write.
#include <zorv/CScreen.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr CColor kInk(200, 100, 50);

template <typename Draw> void OnScreen(benchmark::State& state, Draw draw)
{
    std::vector<CColor> pixels(size_t(kWidth) * kHeight);
    CScreen screen;
    screen.DrawInto(pixels.data(), kWidth, kHeight);
    for (auto _ : state)
    {
        draw(screen);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

// Only the arc is visible: its walk must begin at the screen.
constexpr int kBig = INT_MAX - 1000;

void Floor(benchmark::State& state)
{
    OnScreen(state, [](CScreen& s) { s.FillRect(0, 0, kWidth, kHeight, kInk); });
}
void DrawHugeCircleAroundTheScreen(benchmark::State& state)
{
    OnScreen(state, [](CScreen& s) { s.DrawCircle(320, 240, INT_MAX, kInk); });
}
void FillHugeDiscOverTheScreen(benchmark::State& state)
{
    OnScreen(state, [](CScreen& s) { s.FillCircle(320, 240, 2000000000, kInk); });
}
void DrawHugeArcAcrossTheScreen(benchmark::State& state)
{
    OnScreen(state, [](CScreen& s) { s.DrawCircle(320, kBig + 200, kBig, kInk); });
}
void FillHugeCapAcrossTheScreen(benchmark::State& state)
{
    OnScreen(state, [](CScreen& s) { s.FillCircle(320, kBig + 200, kBig, kInk); });
}

BENCHMARK(Floor)->Name("Draw/floor/fill-the-screen")->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawHugeCircleAroundTheScreen)->Name("Draw/ours/circle-around-the-screen")->Unit(benchmark::kMicrosecond);
BENCHMARK(FillHugeDiscOverTheScreen)->Name("Draw/ours/disc-over-the-screen")->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawHugeArcAcrossTheScreen)->Name("Draw/ours/arc-across-the-screen")->Unit(benchmark::kMicrosecond);
BENCHMARK(FillHugeCapAcrossTheScreen)->Name("Draw/ours/cap-across-the-screen")->Unit(benchmark::kMicrosecond);

} // namespace
