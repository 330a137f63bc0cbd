// SPDX-License-Identifier: Zlib
// Loading and saving TGA files, ours beside stb_image and stb_image_write in the same binary.
#include "BenchFiles.h"
#include "MemoryCount.h"

#include <zorv/CTga.h>

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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

// The recoverable twin of the same load, into an Image, as a program that goes on past a bad
// file loads.
void LoadRecoverable(benchmark::State& state, const BenchFile& file)
{
    for (auto _ : state)
    {
        Image image;
        if (const Error error = gTga.TryLoad(file.path.c_str(), &image))
            state.SkipWithError(error.line.c_str());
        benchmark::DoNotOptimize(image.pixels.get());
    }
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

// The least a load of the file can cost: its bytes read into fresh memory of the image's size,
// with the huge-page advice that our images get.
void ReadFloor(benchmark::State& state, const BenchFile& file)
{
    int width = 0, height = 0;
    {
        const std::unique_ptr<CColor[]> probe(gTga.Load(file.path.c_str(), &width, &height));
    }
    struct stat info;
    stat(file.path.c_str(), &info);
    const size_t bytes = std::max(size_t(width) * size_t(height) * sizeof(CColor), size_t(info.st_size));
    for (auto _ : state)
    {
        void* image = CColor::operator new[](bytes);
        FILE* stream = std::fopen(file.path.c_str(), "rb");
        std::setvbuf(stream, nullptr, _IONBF, 0);
        if (std::fread(image, 1, size_t(info.st_size), stream) != size_t(info.st_size))
            state.SkipWithError("short read");
        std::fclose(stream);
        benchmark::DoNotOptimize(image);
        CColor::operator delete[](image);
    }
}

// The other least cost: a fresh image of the big side made as every load makes it, opaque black
// everywhere, then every pixel written once more.
void FillFloor(benchmark::State& state)
{
    const size_t count = size_t(BigSide()) * size_t(BigSide());
    for (auto _ : state)
    {
        CColor* image = new CColor[count];
        benchmark::DoNotOptimize(image);
        std::fill(image, image + count, CColor(1, 2, 3, 4));
        benchmark::DoNotOptimize(image);
        delete[] image;
    }
}

// For comparison: a fresh image written once.
void OneFill(benchmark::State& state)
{
    const size_t count = size_t(BigSide()) * size_t(BigSide());
    for (auto _ : state)
    {
        CColor* image = static_cast<CColor*>(CColor::operator new[](count * sizeof(CColor)));
        std::fill(image, image + count, CColor(1, 2, 3, 4));
        benchmark::DoNotOptimize(image);
        CColor::operator delete[](image);
    }
}

// The least a save can cost: the image's bytes in one write to a new file in folder; with sync,
// also what a save that replaces a file must add, the data synced before the rename over it.
void WriteFloor(benchmark::State& state, const std::string& folder, bool sync)
{
    const std::vector<CColor> picture = BigPicture(Content::Noise);
    const std::string path = folder + "/saved-floor.tga", temporary = folder + "/.saved-floor.tga";
    for (auto _ : state)
    {
        std::remove(path.c_str());
        FILE* stream = std::fopen(sync ? temporary.c_str() : path.c_str(), "wb");
        std::setvbuf(stream, nullptr, _IONBF, 0);
        std::fwrite(picture.data(), sizeof(CColor), picture.size(), stream);
        if (sync)
            fdatasync(fileno(stream));
        std::fclose(stream);
        if (sync)
            std::rename(temporary.c_str(), path.c_str());
    }
}

void SaveOurs(benchmark::State& state, Content content, TgaEncoding encoding, const std::string& folder)
{
    const std::vector<CColor> picture = BigPicture(content);
    const std::string path = folder + "/saved-ours.tga";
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
        benchmark::RegisterBenchmark(("Load/ours-recoverable/" + file.name).c_str(), LoadRecoverable, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/stb/" + file.name).c_str(), LoadStb, file)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/read-floor/" + file.name).c_str(), ReadFloor, file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Load/fill-floor", FillFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/one-fill", OneFill)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/write-floor", WriteFloor, BenchFolder(), false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/disk/write-floor", WriteFloor, DiskFolder(), false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/disk/synced-write-floor", WriteFloor, DiskFolder(), true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/disk/ours/32-raw-noise", SaveOurs, Content::Noise, kTgaUncompressed,
                                 DiskFolder())
        ->Unit(benchmark::kMillisecond);
    for (Content content : {Content::Noise, Content::Flat})
    {
        const std::string kind = content == Content::Noise ? "noise" : "flat";
        for (bool rle : {false, true})
        {
            const std::string form = rle ? "rle-" : "raw-";
            benchmark::RegisterBenchmark(("Save/ours/32-" + form + kind).c_str(), SaveOurs, content,
                                         rle ? kTgaRunLength : kTgaUncompressed, BenchFolder())
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Save/stb/32-" + form + kind).c_str(), SaveStb, content, rle)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
