// SPDX-License-Identifier: Zlib
// One frame of light compositing beside the memory traffic it cannot avoid.
#include <zorv/Light.h>

#include "ComposeFrame.h"
#include "base/CpuDispatch.h"
#include "edit/LightVariants.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns all that one timed frame touches. screen keeps drawing into out's storage, so out must not
// be resized or reallocated after construction.
struct Frame
{
    Frame() : background(kFrameWidth, kFrameHeight), light(kFrameWidth, kFrameHeight), out(kPixels)
    {
        Noise(background, light);
        // ComposeLight is handed only the screen, so this binding is what makes its result land in
        // out, where the benchmarks can name it.
        screen.DrawInto(out.data(), kFrameWidth, kFrameHeight);
    }
    Image background, light;
    std::vector<CColor> out;
    CScreen screen;
};

void Compose(benchmark::State& state)
{
    Frame f;
    for (auto _ : state)
    {
        ComposeLight(f.background, f.light, f.screen);
        // Nothing reads the pixels back, so the pointer is made to escape and memory is marked as
        // observed; otherwise the compiler could drop or merge the frames' writes.
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    // Twelve bytes a pixel: four read from each of the two images and four written. A frame is 640
    // x 480 = 307200 pixels, so 3686400 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 12);
}
BENCHMARK(Compose)->Unit(benchmark::kMicrosecond);

// Images wider than the frame are lit row by row: a span for each of the frame's rows.
void ComposeRows(benchmark::State& state)
{
    // With 704 pixels a row against the frame's 640, each image row ends in 64 unused pixels, so
    // the frame is not one contiguous run.
    constexpr int kWidth = kFrameWidth + 64;
    Image background(kWidth, kFrameHeight), light(kWidth, kFrameHeight);
    Noise(background, light);
    std::vector<CColor> out(kPixels);
    CScreen screen;
    screen.DrawInto(out.data(), kFrameWidth, kFrameHeight);
    for (auto _ : state)
    {
        ComposeLight(background, light, screen);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 12);
}
BENCHMARK(ComposeRows)->Name("Compose/rows")->Unit(benchmark::kMicrosecond);

// Each SIMD variant of the span this CPU runs, over the whole frame.
void ComposeVariant(benchmark::State& state, LightSpanVariant::Function span)
{
    Frame f;
    for (auto _ : state)
    {
        // The images are exactly as wide as the frame, so their rows join up and one call covers
        // all 307200 pixels.
        span(f.background.pixels.get(), f.light.pixels.get(), f.out.data(), int(kPixels));
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 12);
}

// The variants are known only at run time, so they are registered by this initialiser, before
// main, instead of by the macro. The bool exists only to run it.
const bool gVariantsRegistered = [] {
    const LightSpanVariant* variants;
    const int count = LightSpanVariants(&variants);
    for (int k = 0; k < count; ++k)
        benchmark::RegisterBenchmark((std::string("Compose/variant/") + variants[k].name).c_str(), ComposeVariant,
                                     variants[k].span)
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

// The floor: read both arrays and write one, with the least work the compiler cannot drop, in
// the widest vectors the compositing itself may use.
__attribute__((noinline)) void TrafficPlain(const uint32_t* b, const uint32_t* l, uint32_t* o)
{
    for (size_t i = 0; i < kPixels; ++i)
        o[i] = b[i] ^ l[i];
}

#ifdef ZORV_X86
// The attribute enables AVX2 for this function alone, so it may be called only after CpuHas has
// confirmed it.
__attribute__((target("avx2"), noinline)) void TrafficAvx2(const uint32_t* b, const uint32_t* l, uint32_t* o)
{
    // There is no tail loop: 307200 pixels make exactly 38400 steps of eight. A frame size not
    // divisible by eight would run past the arrays' ends.
    for (size_t i = 0; i < kPixels; i += 8)
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_xor_si256(x, y));
    }
}
#endif

void ComposeTrafficFloor(benchmark::State& state)
{
    auto traffic = TrafficPlain;
#ifdef ZORV_X86
    // Chosen once, before the timed loop.
    if (CpuHas(InstructionSet::kAvx2))
        traffic = TrafficAvx2;
#endif
    Frame f;
    for (auto _ : state)
    {
        traffic(reinterpret_cast<const uint32_t*>(f.background.pixels.get()),
                reinterpret_cast<const uint32_t*>(f.light.pixels.get()), reinterpret_cast<uint32_t*>(f.out.data()));
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 12);
}
BENCHMARK(ComposeTrafficFloor)->Unit(benchmark::kMicrosecond);

void FrameMemcpy(benchmark::State& state)
{
    Frame f;
    for (auto _ : state)
    {
        std::memcpy(f.out.data(), f.background.pixels.get(), kPixels * sizeof(CColor));
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    // Eight bytes a pixel here, four read and four written, since the light map is not touched.
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 8);
}
BENCHMARK(FrameMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
