// SPDX-License-Identifier: Zlib
// One frame of light compositing in a browser, beside the memory traffic it cannot avoid: what
// bench/ComposeBench.cpp times on the desktop, timed here in WebAssembly as the web page runs it.
// bench/web.py runs it in headless Chromium and puts the figures beside the desktop's.
//
// Each benchmark runs a number of frames, timed as one, a number of times after half a second of
// warm-up; it prints one line of JSON a benchmark: its name, the median and the fastest time of a
// frame in microseconds. Arguments: the times (7) and the frames a time (200).
#include <zorv/Light.h>

#include "ComposeFrame.h"
#include "base/CpuDispatch.h"
#include "edit/LightVariants.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the compiler may not drop: the frame is read after every run.
volatile uint32_t gSink;

// The floor: read both arrays and write one, with the least work the compiler cannot drop, in the
// widest vectors the compositing uses.
__attribute__((noinline)) void Traffic(const uint32_t* b, const uint32_t* l, uint32_t* o)
{
#ifdef ZORV_WASM_SIMD
    for (size_t i = 0; i < kPixels; i += 4)
        wasm_v128_store(o + i, wasm_v128_xor(wasm_v128_load(b + i), wasm_v128_load(l + i)));
#else
    for (size_t i = 0; i < kPixels; ++i)
        o[i] = b[i] ^ l[i];
#endif
}

struct Figures
{
    double median;
    double fastest;
};

// Times frames runs of work, times times after a warm-up: microseconds a frame.
Figures Time(int times, int frames, const std::function<void()>& work, const CColor* out)
{
    // The browser compiles a function at its best once it has run for a while.
    const double warm = emscripten_get_now() + 500;
    for (int k = 0; k < frames || emscripten_get_now() < warm; ++k)
        work();
    std::vector<double> each;
    for (int t = 0; t < times; ++t)
    {
        const double start = emscripten_get_now();
        for (int k = 0; k < frames; ++k)
        {
            work();
            gSink = out[k % kPixels].Packed();
        }
        each.push_back((emscripten_get_now() - start) * 1000 / frames);
    }
    std::sort(each.begin(), each.end());
    return {each[each.size() / 2], each.front()};
}

void Print(const std::string& name, const Figures& figures)
{
    std::printf("{\"name\": \"%s\", \"median_us\": %.2f, \"fastest_us\": %.2f}\n", name.c_str(), figures.median,
                figures.fastest);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    const int times = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

    Image background(kFrameWidth, kFrameHeight), light(kFrameWidth, kFrameHeight);
    Noise(background, light);
    std::vector<CColor> out(kPixels);
    CScreen screen;
    screen.DrawInto(out.data(), kFrameWidth, kFrameHeight);
    Print("Compose", Time(
                         times, frames, [&] { ComposeLight(background, light, screen); }, out.data()));

    // Images wider than the frame are lit row by row: a span for each of the frame's rows.
    Image wideBackground(kFrameWidth + 64, kFrameHeight), wideLight(kFrameWidth + 64, kFrameHeight);
    Noise(wideBackground, wideLight);
    Print("Compose/rows", Time(
                              times, frames, [&] { ComposeLight(wideBackground, wideLight, screen); }, out.data()));

    // Each SIMD variant over the whole frame, which must give the plain one's bytes.
    const LightSpanVariant* variants;
    const int count = LightSpanVariants(&variants);
    std::vector<CColor> plain(kPixels);
    variants[0].span(background.pixels.get(), light.pixels.get(), plain.data(), int(kPixels));
    for (int v = 0; v < count; ++v)
    {
        const auto span = variants[v].span;
        Print(std::string("Compose/variant/") + variants[v].name,
              Time(
                  times, frames, [&] { span(background.pixels.get(), light.pixels.get(), out.data(), int(kPixels)); },
                  out.data()));
        if (std::memcmp(out.data(), plain.data(), kPixels * sizeof(CColor)) != 0)
        {
            std::printf("The %s span gives other bytes than the plain one\n", variants[v].name);
            return 1;
        }
    }

    const auto* b = reinterpret_cast<const uint32_t*>(background.pixels.get());
    const auto* l = reinterpret_cast<const uint32_t*>(light.pixels.get());
    auto* o = reinterpret_cast<uint32_t*>(out.data());
    Print("ComposeTrafficFloor", Time(
                                     times, frames, [&] { Traffic(b, l, o); }, out.data()));
    Print("FrameMemcpy",
          Time(
              times, frames, [&] { std::memcpy(out.data(), background.pixels.get(), kPixels * sizeof(CColor)); },
              out.data()));
    return 0;
}
