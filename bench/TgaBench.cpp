// Loading and saving TGA files, ours beside stb_image and stb_image_write in the same binary.
#include "BenchFiles.h"
#include "MemoryCount.h"

#include "image/CTga.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/stat.h>

namespace {

// Reports the peak heap of the last load beside what it may take: the image, plus the file's
// bytes beyond its header.
void LoadOurs(benchmark::State& state, const BenchFile& file)
{
    size_t peak = 0, image = 0;
    for (auto _ : state)
    {
        const size_t start = LiveBytes();
        ResetPeak();
        int width, height;
        CColor* pixels = gTga.Load(file.path.c_str(), &width, &height);
        benchmark::DoNotOptimize(pixels);
        peak = PeakAboveStart(start);
        image = size_t(width) * size_t(height) * sizeof(CColor);
        delete[] pixels;
    }
    struct stat info;
    stat(file.path.c_str(), &info);
    constexpr double kMiB = 1 << 20;
    state.counters["peak_MiB"] = double(peak) / kMiB;
    state.counters["image_plus_file_MiB"] = double(image + size_t(info.st_size)) / kMiB;
}

void LoadStb(benchmark::State& state, const BenchFile& file)
{
    for (auto _ : state)
    {
        int width, height, channels;
        stbi_uc* pixels = stbi_load(file.path.c_str(), &width, &height, &channels, 4);
        if (pixels == nullptr)
            state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void SaveOurs(benchmark::State& state, Content content, TgaEncoding encoding)
{
    const std::vector<CColor> picture = BigPicture(content);
    const std::string path = BenchFolder() + "/saved-ours.tga";
    for (auto _ : state)
        gTga.Save(path.c_str(), BigSide(), BigSide(), picture.data(), encoding);
}

void SaveStb(benchmark::State& state, Content content, bool rle)
{
    const std::vector<uint8_t> rgba = StbChannels(BigPicture(content), 4);
    const std::string path = BenchFolder() + "/saved-stb.tga";
    stbi_write_tga_with_rle = rle ? 1 : 0;
    for (auto _ : state)
        stbi_write_tga(path.c_str(), BigSide(), BigSide(), 4, rgba.data());
}

const bool registered = [] {
    for (const BenchFile& file : LoadFiles())
    {
        benchmark::RegisterBenchmark(("Load/ours/" + file.name).c_str(), LoadOurs, file)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/stb/" + file.name).c_str(), LoadStb, file)->Unit(benchmark::kMillisecond);
    }
    for (Content content : {Content::Noise, Content::Flat})
    {
        const std::string kind = content == Content::Noise ? "noise" : "flat";
        for (bool rle : {false, true})
        {
            const std::string form = rle ? "rle-" : "raw-";
            benchmark::RegisterBenchmark(("Save/ours/32-" + form + kind).c_str(), SaveOurs, content,
                                         rle ? kTgaRunLength : kTgaUncompressed)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Save/stb/32-" + form + kind).c_str(), SaveStb, content, rle)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
