// SPDX-License-Identifier: Zlib
// Loads on many threads at once: N threads, each loading a photo-sized file of its own over and
// over, beside one thread alone. Each counts its images; their sum over the wall-clock time is the
// throughput, which N threads should lift to N times one thread's.
#include "BenchFiles.h"
#include "PhotoFiles.h"

#include <zorv/CCodecs.h>

#include <benchmark/benchmark.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A photo of 12 megapixels, 4000 x 3000, as a phone takes it; a quick run's files scale with its
// small side.
int PhotoWidth() { return BigSide() == 4096 ? 4000 : BigSide(); }
int PhotoHeight() { return PhotoWidth() * 3 / 4; }

// The processors this program may run on: those of its affinity, where taskset narrows them.
int Cores()
{
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

enum class Kind
{
    kJpeg,
    kTga,
};

// The file of the k-th thread: a JPEG of quality 90, or the 24-bit TGA of the same photo, as an
// editor exports it. Each thread has its own, made on first use.
const std::string& PhotoFile(Kind kind, int k)
{
    static std::vector<std::string> paths[2];
    std::vector<std::string>& of = paths[int(kind)];
    while (int(of.size()) <= k)
    {
        const int index = int(of.size());
        const std::string path = BenchFolder() + "/photo-" + std::to_string(PhotoWidth()) + "-" +
                                 std::to_string(index) + (kind == Kind::kJpeg ? ".jpg" : ".tga");
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
        {
            std::printf("Making the photo %s (once)\n", path.c_str());
            const Image photo = MakePhoto(PhotoWidth(), PhotoHeight(), uint32_t(100 + index));
            const Bytes bytes = kind == Kind::kJpeg ? JpegOf(photo, 90) : Tga24Of(photo);
            const std::string part = path + ".part";
            FILE* file = std::fopen(part.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
            std::rename(part.c_str(), path.c_str());
        }
        of.push_back(path);
    }
    return of[size_t(k)];
}

void LoadOnThreads(benchmark::State& state, Kind kind)
{
    // Each thread's file, which the first thread makes before the timing starts.
    static std::vector<std::string> files;
    if (state.thread_index() == 0)
    {
        files.clear();
        for (int k = 0; k < state.threads(); ++k)
            files.push_back(PhotoFile(kind, k));
    }
    for (auto _ : state)
    {
        Image image;
        if (const Error error = gCodecs.TryLoad(files[size_t(state.thread_index())].c_str(), &image))
        {
            state.SkipWithError(error.line.c_str());
            break;
        }
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor of a load that writes its image: each thread writes a fresh image of the photo's size
// once, huge pages advised, as a load's image is. Past some threads it is the machine's memory
// bandwidth, shared by them all.
void FillOnThreads(benchmark::State& state)
{
    const size_t count = size_t(PhotoWidth()) * size_t(PhotoHeight());
    for (auto _ : state)
    {
        CColor* image = static_cast<CColor*>(CColor::operator new[](count * sizeof(CColor)));
        std::fill(image, image + count, CColor(1, 2, 3, 4));
        benchmark::DoNotOptimize(image);
        CColor::operator delete[](image);
    }
    state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
    std::vector<int> counts;
    for (int n = 1; n < Cores(); n *= 2)
        counts.push_back(n);
    counts.push_back(Cores());
    auto onEach = [&](benchmark::internal::Benchmark* benchmark) {
        for (int n : counts)
            benchmark->Threads(n);
        benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    onEach(benchmark::RegisterBenchmark("Threads/jpeg", LoadOnThreads, Kind::kJpeg));
    onEach(benchmark::RegisterBenchmark("Threads/tga", LoadOnThreads, Kind::kTga));
    onEach(benchmark::RegisterBenchmark("Threads/fill-floor", FillOnThreads));
    benchmark::AddCustomContext("zorv_cores", std::to_string(Cores()));
    return true;
}();

} // namespace
