// SPDX-License-Identifier: Zlib
// The TGA reader's refusals, each with its exact line, and the memory a bad file may cost.
#include "TgaReadCases.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

using TgaFailDeathTest = ::testing::Test;

TEST_F(TgaFailDeathTest, EveryRefusalHasItsLine)
{
    for (const Refusal& failure : Refusals())
    {
        SCOPED_TRACE(failure.name);
        const std::string path = WriteScratch(std::string(failure.name) + ".tga", failure.bytes);
        const std::string line = (failure.tga ? "TGA " : "") + path + " : " + failure.message + "\n";
        EXPECT_FATAL(LoadFile(path), line);
    }
}

TEST_F(TgaFailDeathTest, EveryNamePrintsOnOneLine)
{
    Bytes refused = Good().Whole();
    refused[1] = 2; // colorMapType
    for (const PrintedName& name : PrintedNames())
    {
        SCOPED_TRACE(name.printed);
        const std::string path = ScratchPath(name.name);
        const CColor pixel;
        EXPECT_FATAL(gTga.Save(path.c_str(), 65536, 1, &pixel, kTgaRunLength),
                     "TGA " + AsPrinted(path, name) + " : Wrong size\n");
#ifdef _WIN32
        if (!name.everywhere)
            continue;
#endif
        FileHandle* file = gFile.Open(path.c_str(), "wb");
        gFile.Write(file, refused.data(), int(refused.size()));
        gFile.Close(file);
        EXPECT_FATAL(LoadFile(path), "TGA " + AsPrinted(path, name) + " : Wrong format\n");
    }
}

#ifndef _WIN32
TEST_F(TgaFailDeathTest, MissingDirectoryAndFifo)
{
    const std::string missing = ScratchPath("missing.tga");
    EXPECT_FATAL(LoadFile(missing), missing + " : Error while opening file\n");
    const std::string folder = ScratchPath("folder.tga");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FATAL(LoadFile(folder), folder + " : Error while reading file\n");
    // A FIFO that ends inside the image ID, which is read past, not sought past.
    const std::string fifo = ScratchPath("fifo.tga");
    EXPECT_FATAL(
        {
            TgaFixture f = Good();
            f.idLength = 40;
            const CFifoWriter writer(fifo, Concat({f.Header(), kA}));
            LoadFile(fifo);
        },
        fifo + " : Error while reading file\n");
}

#endif

TEST_F(TgaFailDeathTest, HugeClaimsInShortFilesFailWithoutTheMemory)
{
    // 65535 x 65535 x 4 bytes would be about 17 GB: each file fails with its line, not for lack
    // of memory.
    const std::string raw = WriteScratch("raw.tga", Fixture(2, 32, 0x20, 65535, 65535, kA).Whole());
    EXPECT_FATAL(
        {
            LimitMemoryTo(size_t(2) << 30);
            LoadFile(raw);
        },
        raw + " : Error while reading file\n");
    const std::string rle = WriteScratch("rle.tga", Fixture(10, 32, 0x20, 65535, 65535, Concat({{0xFF}, kA})).Whole());
    EXPECT_FATAL(
        {
            LimitMemoryTo(size_t(2) << 30);
            LoadFile(rle);
        },
        rle + " : Error while reading file\n");
    TgaFixture tall = ColorMapped(9, 32, 0, 24, {1, 2, 3}, 1, 65535, {0x7F});
    tall.height = 65535;
    const std::string mapped = WriteScratch("mapped.tga", tall.Whole());
    EXPECT_FATAL(
        {
            LimitMemoryTo(size_t(2) << 30);
            LoadFile(mapped);
        },
        mapped + " : Error while reading file\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
TEST_F(TgaFailDeathTest, ShortRunLengthFileTouchesLittleMoreThanItHolds)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 16384 x 16384 grey, 1 GiB of colour, claimed by 4.2 MB of one-pixel raw packets. 128-pixel
    // runs could hold such an image, so only what the file delivers can tell.
    TgaFixture f = Fixture(11, 8, 0x20, 16384, 16384, {});
    for (int packet = 0; packet < 2100000; ++packet)
        f.data.insert(f.data.end(), {0x00, uint8_t(packet)});
    for (uint8_t descriptor : {0x00, 0x30})
    {
        f.descriptor = descriptor;
        const std::string path = WriteScratch("claim" + std::to_string(descriptor) + ".tga", f.Whole());
        EXPECT_FATAL(
            {
                if (!LimitMemoryTo(size_t(80) << 20))
                    std::abort();
                LoadFile(path);
            },
            path + " : Error while reading file\n");
    }
}

TEST_F(TgaFailDeathTest, MemoryFollowsTheDeliveredPixels)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 16384 x 16384 grey claims 1 GiB of colour; each file delivers an eighth of it, 128 MiB, and
    // ends. Memory may reach four times what came, never the image: run packets, 128 pixels for
    // two bytes, count what they stand for.
    constexpr int kSide = 16384;
    constexpr size_t kDelivered = size_t(kSide) * kSide / 8;
    TgaFixture runs = Fixture(11, 8, 0x20, kSide, kSide, {});
    for (size_t packet = 0; packet < kDelivered / 128; ++packet)
        runs.data.insert(runs.data.end(), {0xFF, uint8_t(packet)});
    const TgaFixture raw = Fixture(3, 8, 0x00, kSide, kSide, Bytes(kDelivered, 7));
    const struct
    {
        const char* name;
        const TgaFixture* file;
        bool fifo;
    } cases[] = {{"run packets in a file", &runs, false},
                 {"run packets through a FIFO", &runs, true},
                 {"raw grey through a FIFO", &raw, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file->Whole();
        const std::string path = c.fifo ? ScratchPath("fifo") : WriteScratch("claim.tga", bytes);
        EXPECT_FATAL(
            {
                if (!LimitMemoryTo(4 * kDelivered * sizeof(CColor) + (size_t(48) << 20)))
                    std::abort();
                if (c.fifo)
                    LoadThroughFifo(bytes);
                else
                    LoadFile(path);
            },
            path + " : Error while reading file\n");
    }
}

// The file that the profiling timer cuts short.
const char* gShrinking = nullptr;

TEST_F(TgaFailDeathTest, AFileThatShrinksWhileReadCostsWhatItDelivered)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 32768 x 16384 grey, a sparse 512 MiB file for 2 GiB of colour that a reader would find all
    // there when it starts; after 2 ms of the load's time it is cut to 1000 bytes.
    const std::string path = WriteScratch("shrinking.tga", Fixture(3, 8, 0x20, 32768, 16384, {}).Header());
    ASSERT_EQ(truncate(path.c_str(), 18 + off_t(32768) * 16384), 0);
    const itimerval once = {{0, 0}, {0, 2000}};
    EXPECT_FATAL(
        {
            if (!LimitMemoryTo(size_t(64) << 20))
                std::abort();
            gShrinking = path.c_str();
            std::signal(SIGPROF, [](int) { (void)!truncate(gShrinking, 1000); });
            setitimer(ITIMER_PROF, &once, nullptr);
            LoadFile(path);
        },
        path + " : Error while reading file\n");
}

TEST_F(TgaFailDeathTest, OutOfMemoryNamesTheFile)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 4096 x 4096 grey: 16 MiB of file for 64 MiB of colour, raw and run-length.
    TgaFixture raw = Fixture(3, 8, 0x00, 4096, 4096, Bytes(4096 * 4096, 77));
    TgaFixture rle = Fixture(11, 8, 0x00, 4096, 4096, {});
    for (int packet = 0; packet < 4096 * 4096 / 128; ++packet)
        rle.data.insert(rle.data.end(), {0xFF, uint8_t(packet)});
    for (const TgaFixture* f : {&raw, &rle})
    {
        const std::string path = WriteScratch(f == &raw ? "raw.tga" : "rle.tga", f->Whole());
        EXPECT_FATAL(
            {
                if (!LimitMemoryTo(size_t(40) << 20))
                    std::abort();
                LoadFile(path);
            },
            "TGA " + path + " : Out of memory\n");
        // With the memory it needs, the same file loads.
        EXPECT_EQ(LoadFile(path).pixels.size(), size_t(4096) * 4096);
    }
}
#endif

} // namespace
