// SPDX-License-Identifier: Zlib
// Making the benchmark pictures and files: ours, stb_image_write's and a hand-made colour map.
#include "BenchFiles.h"

#include "TgaFixture.h"

#include <zorv/CTga.h>

#include <stb_image_write.h>

#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

// Supplies the benchmarks with input pictures and the TGA files to load. LoadFiles goes through a
// list of names, writes each missing file with gTga.Save, stb's writer or WriteTga, and returns
// names with paths. The side and both folders are worked out once and kept in function-local
// statics, so the environment variables count only at the first call. That call comes before main,
// because gFilesInReport is initialised from all three.
int BigSide()
{
    // Text that is not a number gives 0 from atoi and so falls back to 4096, as does 70000. The
    // upper limit of 65535 is what WriteTga's 16-bit width and height can hold.
    static const int side = [] {
        const char* chosen = std::getenv("ZORV_BENCH_SIDE");
        const int value = chosen != nullptr ? std::atoi(chosen) : 0;
        return value > 0 && value <= 65535 ? value : 4096;
    }();
    return side;
}

std::string BenchFolder()
{
    static const std::string folder = [] {
        const char* chosen = std::getenv("ZORV_BENCH_DIR");
        // Memory-backed where the system has it, so that loads time the decoder rather than the disk.
        struct stat shm;
        const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
        const std::string base = chosen != nullptr ? chosen : inMemory ? "/dev/shm/zorv-bench" : "/tmp/zorv-bench";
        // The side is part of the path, as in /tmp/zorv-bench/4096, so a run with another side
        // doesn't pick up files of the wrong size.
        const std::string made = base + "/" + std::to_string(BigSide());
        // mkdir makes one level at a time, so the base has to come before the folder inside it. If
        // a folder is already there the call fails without harm, and its result is ignored.
        mkdir(base.c_str(), 0755);
        mkdir(made.c_str(), 0755);
        return made;
    }();
    return folder;
}

std::string DiskFolder()
{
    static const std::string folder = [] {
        const char* chosen = std::getenv("ZORV_BENCH_DISK_DIR");
        const std::string made = chosen != nullptr ? chosen : "/var/tmp/zorv-bench";
        mkdir(made.c_str(), 0755);
        return made;
    }();
    return folder;
}

// The report names the files' folders and side, for the scripts that time other programs on them.
static const bool gFilesInReport =
    (benchmark::AddCustomContext("zorv_files", BenchFolder()), benchmark::AddCustomContext("zorv_disk", DiskFolder()),
     benchmark::AddCustomContext("zorv_side", std::to_string(BigSide())), true);

std::vector<CColor> BigPicture(Content content)
{
    const int side = BigSide();
    // The cast comes first because side * side can exceed an int: 65535 squared is over four
    // thousand million.
    std::vector<CColor> pixels(size_t(side) * side);
    // Fixed seeds give the same pixels in every run, so files kept from an earlier run still match
    // the pictures made now.
    std::mt19937 random(content == Content::Noise ? 1 : 2);
    if (content == Content::Noise)
    {
        for (CColor& c : pixels)
            c = CColor(uint32_t(random()));
        return pixels;
    }
    // Blocks of 64 x 64 in a few colours, so that whole rows of a block repeat.
    const int block = 64;
    std::vector<CColor> colours;
    for (int i = 0; i < 8; ++i)
        colours.push_back(CColor(uint32_t(random()) | 0xFF000000u));
    // One block to the right moves 3 places through the eight colours and one block down moves 5,
    // so blocks that share an edge use different entries. For x = 130, y = 70 the index is (2 * 3
    // + 1 * 5) % 8 = 3.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[size_t(y) * side + x] = colours[(x / block * 3 + y / block * 5) % colours.size()];
    return pixels;
}

static bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::vector<uint8_t> StbChannels(const std::vector<CColor>& pixels, int channels)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * channels);
    for (CColor c : pixels)
    {
        // channels must be from 1 to 4, the length of this array. With 1 only red is kept, so the
        // grey files hold the red channel.
        const uint8_t all[] = {c.r, c.g, c.b, c.a};
        bytes.insert(bytes.end(), all, all + channels);
    }
    return bytes;
}

static void WriteStb(const std::string& path, const std::vector<CColor>& pixels, int channels, bool rle)
{
    // This is a global of stb_image_write that keeps its value between calls, so it is set before
    // each write.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    const std::vector<uint8_t> bytes = StbChannels(pixels, channels);
    stbi_write_tga(path.c_str(), BigSide(), BigSide(), channels, bytes.data());
}

// The packets of a row of pixels of size bytes each: runs of three or more, raw packets between.
static std::vector<uint8_t> RunLength(const uint8_t* row, int count, int size)
{
    std::vector<uint8_t> out;
    auto same = [&](int a, int b) { return std::memcmp(row + a * size, row + b * size, size_t(size)) == 0; };
    for (int i = 0; i < count;)
    {
        // Each pixel is compared with the first of the run. A packet stores its length less one in
        // seven bits, hence the limit of 128; 200 equal pixels become runs of 128 and 72.
        int run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 3)
        {
            // The top bit marks a run and the rest is its length less one: a run of 5 gives 0x84,
            // followed by one pixel.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), row + i * size, row + (i + 1) * size);
            i += run;
            continue;
        }
        // Pixel i starts no run of three, so it is taken unconditionally. The packet then grows
        // until three equal pixels begin, the row ends or it holds 128. For A A B C C C it stops
        // at 3, giving header 2 with A A B, and the next turn writes a run of three C.
        int raw = 1;
        while (i + raw < count && raw < 128 &&
               !(i + raw + 2 < count && same(i + raw, i + raw + 1) && same(i + raw, i + raw + 2)))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), row + i * size, row + (i + raw) * size);
        i += raw;
    }
    return out;
}

// A TGA file of the big side, rows from the bottom up, from pixel bytes in file order.
static void WriteTga(const std::string& path, uint8_t type, uint8_t depth, const std::vector<uint8_t>& map,
                     const std::vector<uint8_t>& bytes)
{
    const int side = BigSide();
    const int size = depth / 8;
    TgaFixture tga;
    tga.imageType = type;
    tga.colorMapType = map.empty() ? 0 : 1;
    tga.colorMapLength = uint16_t(map.size() / 3);
    tga.colorMapDepth = map.empty() ? 0 : 24;
    tga.colorMap = map;
    tga.width = tga.height = uint16_t(side);
    tga.pixelDepth = depth;
    tga.descriptor = 0;
    // Types below 8 are stored uncompressed, here 1 and 2; type 9 is run-length encoded.
    if (type < 8)
        tga.data = bytes;
    else
        for (int y = 0; y < side; ++y)
        {
            // Each row is packed separately, so no packet crosses the end of a row.
            const std::vector<uint8_t> packets = RunLength(bytes.data() + size_t(y) * side * size, side, size);
            tga.data.insert(tga.data.end(), packets.begin(), packets.end());
        }
    const Bytes whole = tga.Whole();
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(whole.data(), 1, whole.size(), file);
    std::fclose(file);
}

// 8-bit indices into a map of 256 24-bit colours.
static void WriteColorMapped(const std::string& path, const std::vector<CColor>& pixels, bool rle)
{
    std::vector<uint8_t> map;
    // The last byte wraps at 256: entry 37 is 37, 218, 3, since 37 * 7 = 259.
    for (int i = 0; i < 256; ++i)
        map.insert(map.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    // The green channel serves as the index. Any byte is valid because the map has 256 entries.
    std::vector<uint8_t> indices(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        indices[i] = pixels[i].g;
    WriteTga(path, rle ? 9 : 1, 8, map, indices);
}

// 16-bit true colour: five bits each of red, green and blue.
static void WriteSixteenBit(const std::string& path, const std::vector<CColor>& pixels)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 2);
    for (CColor c : pixels)
    {
        // The low three bits of each channel are dropped and the top bit stays 0. For (200, 100,
        // 50) the parts are 25, 12 and 6, which make 0x6586, stored low byte first as 0x86, 0x65.
        const uint16_t v = uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
        bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    WriteTga(path, 2, 16, {}, bytes);
}

const std::vector<BenchFile>& LoadFiles()
{
    static const std::vector<BenchFile> files = [] {
        const std::string folder = BenchFolder();
        std::vector<BenchFile> list;
        bool told = false;
        std::vector<CColor> pictures[2];
        // A picture is made only when some file needs it, then shared by the other writers. When
        // all the files exist, neither is made.
        auto picture = [&](Content content) -> const std::vector<CColor>& {
            std::vector<CColor>& p = pictures[content == Content::Noise ? 0 : 1];
            if (p.empty())
                p = BigPicture(content);
            return p;
        };
        // make runs before add returns, so the lambdas below may capture the loop's content by
        // reference. An existing file is reused whatever it contains: after changing a writer,
        // delete the old files to see the effect.
        auto add = [&](const std::string& name, const std::function<void(const std::string&)>& make) {
            const std::string path = folder + "/" + name + ".tga";
            if (!Exists(path))
            {
                if (!told)
                    std::fprintf(stderr, "Making the %d x %d benchmark files in %s (once; they stay until deleted)\n",
                                 BigSide(), BigSide(), folder.c_str());
                told = true;
                make(path);
            }
            list.push_back({name, path});
        };
        for (Content content : {Content::Noise, Content::Flat})
        {
            const std::string kind = content == Content::Noise ? "noise" : "flat";
            add("32-raw-" + kind, [&](const std::string& p) {
                gTga.Save(p.c_str(), BigSide(), BigSide(), picture(content).data(), kTgaUncompressed);
            });
            add("32-rle-" + kind, [&](const std::string& p) {
                gTga.Save(p.c_str(), BigSide(), BigSide(), picture(content).data(), kTgaRunLength);
            });
            add("24-raw-" + kind, [&](const std::string& p) { WriteStb(p, picture(content), 3, false); });
            add("24-rle-" + kind, [&](const std::string& p) { WriteStb(p, picture(content), 3, true); });
            add("16-raw-" + kind, [&](const std::string& p) { WriteSixteenBit(p, picture(content)); });
            add("grey-raw-" + kind, [&](const std::string& p) { WriteStb(p, picture(content), 1, false); });
            add("grey-rle-" + kind, [&](const std::string& p) { WriteStb(p, picture(content), 1, true); });
            add("cmap-raw-" + kind, [&](const std::string& p) { WriteColorMapped(p, picture(content), false); });
            add("cmap-rle-" + kind, [&](const std::string& p) { WriteColorMapped(p, picture(content), true); });
        }
        // Written by Pillow from quantized noise (bench/compare.py makes it): millions of short
        // packets, most of them runs of two.
        const std::string quantized = folder + "/cmap-rle-pillow.tga";
        // This file isn't made here, so its entry is left out when it is absent.
        if (Exists(quantized))
            list.push_back({"cmap-rle-pillow", quantized});
        // The demo's own pair, 640 x 480 and 32-bit.
        for (const char* name : {"demo-background", "demo-light"})
            add(name, [&](const std::string& p) {
                std::vector<CColor> small(size_t(640) * 480);
                // The sixth letter of the name, b or l, is the seed, so the two pictures differ
                // but stay the same from run to run.
                std::mt19937 random(name[5]);
                for (CColor& c : small)
                    c = CColor(uint32_t(random()));
                gTga.Save(p.c_str(), 640, 480, small.data(), kTgaUncompressed);
            });
        return list;
    }();
    return files;
}
