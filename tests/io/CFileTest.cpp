// SPDX-License-Identifier: Zlib
// The checked file service: exact typed values, and every failure for real with its line.
#include <zorv/CFile.h>

#include "TestSupport.h"
#include "io/FileBuffer.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <random>

namespace {

TEST(CFileTyped, WritesLittleEndianBytesForEveryWidth)
{
    const std::string path = ScratchPath("typed");
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    gFile.WriteU8(file, 0xAB);
    gFile.WriteS8(file, -2);
    gFile.WriteU16(file, 513);
    gFile.WriteS16(file, -2);
    gFile.WriteU32(file, 0x01020304u);
    gFile.WriteS32(file, -2);
    gFile.WriteU64(file, 0x0102030405060708ull);
    gFile.WriteS64(file, -2);
    gFile.WriteFloat(file, 1.0f);
    gFile.WriteDouble(file, -2.5);
    gFile.Close(file);

    const Bytes expected = {
        0xAB,                                           // U8
        0xFE,                                           // S8 -2
        0x01, 0x02,                                     // U16 513
        0xFE, 0xFF,                                     // S16 -2
        0x04, 0x03, 0x02, 0x01,                         // U32
        0xFE, 0xFF, 0xFF, 0xFF,                         // S32 -2
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // U64: low 32 bits first
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // S64 -2
        0x00, 0x00, 0x80, 0x3F,                         // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, // double -2.5
    };
    EXPECT_EQ(ReadWhole(path), expected);
}

TEST(CFileTyped, ReadsBackSignedUnsignedAndFloatingValues)
{
    const std::string path = WriteScratch("values", {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80});
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    EXPECT_EQ(gFile.ReadU16(file), 513);
    EXPECT_EQ(gFile.ReadS16(file), -1);
    gFile.Seek(file, 2, SEEK_SET);
    EXPECT_EQ(gFile.ReadU16(file), 65535);
    EXPECT_EQ(gFile.ReadS8(file), -1);
    EXPECT_EQ(gFile.ReadU8(file), 0xFF);
    EXPECT_EQ(gFile.ReadU16(file), 0x80FF);
    gFile.Seek(file, 0, SEEK_SET);
    EXPECT_EQ(gFile.ReadU32(file), 0xFFFF0201u);
    gFile.Seek(file, 4, SEEK_SET);
    EXPECT_EQ(gFile.ReadS32(file), int32_t(0x80FFFFFF));
    gFile.Seek(file, 0, SEEK_SET);
    EXPECT_EQ(gFile.ReadU64(file), 0x80FFFFFFFFFF0201ull);
    gFile.Seek(file, 0, SEEK_SET);
    EXPECT_EQ(gFile.ReadS64(file), int64_t(0x80FFFFFFFFFF0201ull));
    gFile.Close(file);

    const std::string real = ScratchPath("real");
    file = gFile.Open(real.c_str(), "wb");
    const float floats[] = {0.0f, -0.0f, 1.0f, -3.25f, 1e-40f, 3.4e38f};
    const double doubles[] = {0.0, 1.0, -1e300, 5e-324, 3.141592653589793};
    for (float f : floats)
        gFile.WriteFloat(file, f);
    for (double d : doubles)
        gFile.WriteDouble(file, d);
    gFile.Close(file);
    file = gFile.Open(real.c_str(), "rb");
    for (float f : floats)
    {
        const float back = gFile.ReadFloat(file);
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f;
    }
    for (double d : doubles)
        EXPECT_EQ(gFile.ReadDouble(file), d);
    gFile.Close(file);
}

TEST(CFilePosition, TellSeekAndEmptyRead)
{
    const std::string path = WriteScratch("position", Bytes(37, 7));
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    EXPECT_EQ(gFile.Tell(file), 0);
    uint8_t buffer[4];
    EXPECT_EQ(gFile.Read(file, buffer, 0), 0);
    EXPECT_EQ(gFile.Tell(file), 0);
    gFile.Seek(file, 0, SEEK_END);
    EXPECT_EQ(gFile.Tell(file), 37);
    gFile.Seek(file, -5, SEEK_CUR);
    EXPECT_EQ(gFile.Tell(file), 32);
    EXPECT_EQ(gFile.Read(file, buffer, 4), 4);
    EXPECT_EQ(gFile.Tell(file), 36);
    EXPECT_EQ(gFile.BytesLeft(file), 1);
    gFile.Close(file);
}

// Reads, seeks and tells in any order and size, across many buffers' worth of a file, against a
// model of the position: what the handle buffers never shows.
TEST(CFilePosition, MixedReadsAndSeeksAgreeWithTheFile)
{
    Bytes content(300000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7 + i / 251);
    const std::string path = WriteScratch("mixed", content);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    std::mt19937 random(5);
    int64_t at = 0;
    for (int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step << " at " << at);
        const int size = int(content.size());
        switch (random() % 5)
        {
        case 0:
            if (at < size)
            {
                ASSERT_EQ(gFile.ReadU8(file), content[size_t(at++)]);
            }
            break;
        case 1:
        {
            const int length = int(std::min<int64_t>(size - at, random() % 3 ? random() % 100 : random() % 150000));
            Bytes got(size_t(length) + 1);
            gFile.Read(file, got.data(), length);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + length, content.begin() + at));
            at += length;
            break;
        }
        case 2:
        {
            const int to = int(random() % size);
            gFile.Seek(file, to, SEEK_SET);
            at = to;
            break;
        }
        case 3:
        {
            const int by = int(random() % 20000) - 10000;
            if (at + by >= 0 && at + by <= size)
            {
                gFile.Seek(file, by, SEEK_CUR);
                at += by;
            }
            break;
        }
        default:
            ASSERT_EQ(gFile.Tell(file), at);
            ASSERT_EQ(gFile.BytesLeft(file), size - at);
            break;
        }
    }
    gFile.Close(file);
}

TEST(CFilePosition, MixedWritesGiveTheBytesInOrder)
{
    const std::string path = ScratchPath("written");
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    Bytes expected;
    std::mt19937 random(6);
    for (int step = 0; step < 2000; ++step)
    {
        if (random() % 2)
        {
            const uint8_t value = uint8_t(random());
            gFile.WriteU8(file, value);
            expected.push_back(value);
        }
        else
        {
            Bytes block(random() % 4 ? random() % 300 : random() % 200000);
            for (uint8_t& b : block)
                b = uint8_t(random());
            gFile.Write(file, block.data(), int(block.size()));
            expected.insert(expected.end(), block.begin(), block.end());
        }
        if (step % 97 == 0)
        {
            ASSERT_EQ(gFile.Tell(file), int32_t(expected.size()));
        }
    }
    gFile.Close(file);
    EXPECT_EQ(ReadWhole(path), expected);
}

TEST(CFilePosition, PeekTakesNothing)
{
    // Peeks after reads of every size, and past the end: the reads after give the same bytes.
    Bytes content(70000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + i / 257);
    const std::string path = WriteScratch("peeked", content);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    size_t at = 0;
    for (const int step : {0, 1, 3, 4096, 60000, 5000, 900})
    {
        SCOPED_TRACE(at);
        Bytes peeked = Bytes(4096), read = Bytes(4096);
        const int count = gFile.Peek(file, peeked.data(), 4096);
        ASSERT_EQ(size_t(count), std::min<size_t>(4096, content.size() - at));
        EXPECT_TRUE(std::equal(peeked.begin(), peeked.begin() + count, content.begin() + long(at)));
        EXPECT_EQ(gFile.Tell(file), int32_t(at));
        gFile.Read(file, read.data(), count);
        EXPECT_EQ(read, peeked);
        at += size_t(count);
        Bytes skipped = Bytes(size_t(step));
        if (at + skipped.size() <= content.size())
        {
            gFile.Read(file, skipped.data(), step);
            at += skipped.size();
        }
    }
    gFile.Close(file);
}

TEST(CFilePosition, ARunOfReadsHoldsTheNextBytesInPlace)
{
    // Runs of held reads between the handle's own, across refills of the buffer and up to the end:
    // every byte comes once, in order, and the handle goes on where the run stopped.
    Bytes content(200000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + i / 257);
    const std::string path = WriteScratch("held", content);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    Bytes seen;
    for (const size_t want : {1, 7, 4096, 513, 3000})
    {
        SCOPED_TRACE(want);
        FileRun run = StartRun(file);
        for (int k = 0; k < 40 && Hold(run, want) >= want; ++k)
        {
            const auto* held = reinterpret_cast<const uint8_t*>(run.cursor);
            seen.insert(seen.end(), held, held + want);
            Take(run, want);
        }
        EndRun(run);
        EXPECT_EQ(gFile.Tell(file), int32_t(seen.size()));
        seen.push_back(gFile.ReadU8(file));
    }
    // At the end, what is left is held, and no more.
    FileRun run = StartRun(file);
    const size_t left = content.size() - seen.size();
    ASSERT_LT(left, size_t(4096));
    ASSERT_EQ(Hold(run, 4096), left);
    const auto* held = reinterpret_cast<const uint8_t*>(run.cursor);
    seen.insert(seen.end(), held, held + left);
    Take(run, left);
    EXPECT_EQ(Hold(run, 1), 0u);
    EndRun(run);
    EXPECT_EQ(seen, content);
    gFile.Close(file);
}

#ifndef _WIN32
TEST(CFilePosition, BytesLeftIsUnknownOnAPipe)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    EXPECT_EQ(gFile.BytesLeft(file), -1);
    close(ends[1]);
    gFile.Close(file);
    close(ends[0]);
}
#endif

using CFileDeathTest = ::testing::Test;

TEST_F(CFileDeathTest, OpeningAMissingFile)
{
    const std::string path = ScratchPath("missing");
    EXPECT_FATAL(gFile.Open(path.c_str(), "rb"), path + " : Error while opening file\n");
    EXPECT_FATAL(gFile.Open("/nonexistent-folder/out.bin", "wb"),
                 "/nonexistent-folder/out.bin : Error while opening file\n");
}

TEST_F(CFileDeathTest, ModesOtherThanReadingOrWritingAreRefused)
{
    // A save replaces the whole file and the buffer serves one way: appending would lose the old
    // bytes, updating the new ones. Refused, and the file stays as it was.
    const std::string path = WriteScratch("modes.bin", {1, 2, 3});
    for (const char* mode : {"ab", "a", "a+b", "r+b", "w+b", "r+", "wx", "rw", "", "x"})
    {
        SCOPED_TRACE(mode);
        EXPECT_FATAL(
            {
                FileHandle* file = gFile.Open(path.c_str(), mode);
                gFile.WriteU8(file, 9);
                gFile.Close(file);
            },
            path + " : Error while opening file\n");
        EXPECT_EQ(ReadWhole(path), (Bytes{1, 2, 3}));
    }
    // Without the b, a file is binary all the same: a line end stays one byte on every system.
    FileHandle* file = gFile.Open(path.c_str(), "w");
    gFile.Write(file, "\n\r\n", 3);
    gFile.Close(file);
    EXPECT_EQ(ReadWhole(path), (Bytes{'\n', '\r', '\n'}));
    file = gFile.Open(path.c_str(), "r");
    char read[3];
    gFile.Read(file, read, 3);
    gFile.Close(file);
    EXPECT_EQ(std::string(read, 3), "\n\r\n");
}

TEST_F(CFileDeathTest, ReadingPastTheEnd)
{
    const std::string empty = WriteScratch("empty", {});
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open(empty.c_str(), "rb");
            gFile.ReadU8(file);
        },
        empty + " : Error while reading file\n");
    const std::string three = WriteScratch("three", {1, 2, 3});
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open(three.c_str(), "rb");
            gFile.ReadU32(file);
        },
        three + " : Error while reading file\n");
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open(three.c_str(), "rb");
            uint8_t buffer[8];
            gFile.Read(file, buffer, 8);
        },
        three + " : Error while reading file\n");
}

TEST_F(CFileDeathTest, EveryNamePrintsOnOneLine)
{
    for (const PrintedName& name : PrintedNames())
    {
        SCOPED_TRACE(name.printed);
        const std::string missing = ScratchPath(name.name);
        EXPECT_FATAL(gFile.Open(missing.c_str(), "rb"), AsPrinted(missing, name) + " : Error while opening file\n");
#ifdef _WIN32
        if (!name.everywhere)
            continue;
#endif
        // A failure on an open file, whose line comes before the close.
        const std::string empty = ScratchPath(name.name);
        gFile.Close(gFile.Open(empty.c_str(), "wb"));
        EXPECT_FATAL(
            {
                FileHandle* file = gFile.Open(empty.c_str(), "rb");
                gFile.ReadU8(file);
            },
            AsPrinted(empty, name) + " : Error while reading file\n");
    }
}

// Directories, FIFOs and full devices as POSIX systems have them.
#ifndef _WIN32
TEST_F(CFileDeathTest, ReadingADirectory)
{
    const std::string folder = ScratchPath("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open(folder.c_str(), "rb");
            gFile.ReadU8(file);
        },
        folder + " : Error while reading file\n");
    EXPECT_FATAL(gFile.Open(folder.c_str(), "wb"), folder + " : Error while opening file\n");
}

// A FIFO with a writer that has gone: reading works, positioning does not.
class CFileFifoDeathTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fifo = ScratchPath("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    // Opens the FIFO for reading with data behind it, in the child.
    FileHandle* OpenWithData()
    {
        const int writer = open(fifo.c_str(), O_RDWR);
        const char data[] = "abc";
        (void)!write(writer, data, 3);
        FileHandle* file = gFile.Open(fifo.c_str(), "rb");
        close(writer);
        return file;
    }
    std::string fifo;
};

TEST_F(CFileFifoDeathTest, SeekAndTellFail)
{
    EXPECT_FATAL(gFile.Seek(OpenWithData(), 1, SEEK_CUR), fifo + " : Error while seeking file\n");
    EXPECT_FATAL(gFile.Tell(OpenWithData()), fifo + " : Error while telling file\n");
}

TEST_F(CFileDeathTest, NegativeLengthsFail)
{
    // A length below zero, as a caller's size that overflowed int gives it: no bytes move, neither
    // those that wait in the file's buffer nor the file's, and a save fails as a short write fails
    // it.
    const std::string path = WriteScratch("negative.bin", Pattern(1 << 20, 15));
    // The reader's buffer, shared with the child that reads: what it finds there after.
    constexpr size_t kShared = 2 << 20;
    void* const shared = mmap(nullptr, kShared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    uint8_t* const buffer = static_cast<uint8_t*>(shared);
    for (int length : {-1, -4096, INT_MIN})
    {
        SCOPED_TRACE(length);
        std::memset(buffer, 0xaa, kShared);
        EXPECT_FATAL(
            {
                FileHandle* file = gFile.Open(path.c_str(), "rb");
                // The bytes behind it wait in the file's buffer.
                gFile.ReadU8(file);
                gFile.Read(file, buffer, length);
            },
            path + " : Error while reading file\n");
        EXPECT_EQ(std::count(buffer, buffer + kShared, 0xaa), std::ptrdiff_t(kShared)) << "bytes were read";
        EXPECT_FATAL(
            {
                FileHandle* file = gFile.Open(path.c_str(), "wb");
                const uint8_t data[16] = {};
                gFile.Write(file, data, length);
                gFile.Close(file);
            },
            path + " : Error while writing file\n");
        EXPECT_EQ(ReadWhole(path), Pattern(1 << 20, 15));
    }
    munmap(shared, kShared);
}

TEST_F(CFileDeathTest, WritingToAFullDevice)
{
    // The stream's buffer takes a little; a large write reaches the device and fails there.
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open("/dev/full", "wb");
            Bytes big(1 << 20);
            gFile.Write(file, big.data(), int(big.size()));
        },
        "/dev/full : Error while writing file\n");
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open("/dev/full", "wb");
            for (int i = 0; i < (1 << 20); ++i)
                gFile.WriteU8(file, 1);
        },
        "/dev/full : Error while writing file\n");
    // What stays in the buffer fails only when the close flushes it.
    EXPECT_FATAL(
        {
            FileHandle* file = gFile.Open("/dev/full", "wb");
            gFile.WriteU32(file, 1);
            gFile.Close(file);
        },
        "/dev/full : Error while closing file\n");
}

TEST_F(CFileFifoDeathTest, ClosingFailsAfterAnotherFailure)
{
    // A byte waits in the buffer for a reader that has gone: telling fails on the pipe, then the
    // close's flush fails as well, and both lines are printed.
    EXPECT_FATAL(
        {
            std::signal(SIGPIPE, SIG_IGN);
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            FileHandle* file = gFile.Open(fifo.c_str(), "wb");
            gFile.WriteU8(file, 1);
            close(reader);
            gFile.Tell(file);
        },
        fifo + " : Error while telling file\n" + fifo + " : Error while closing file\n");
}

#endif

} // namespace
