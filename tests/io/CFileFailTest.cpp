// SPDX-License-Identifier: Zlib
// The checked file service's failures, each for real with its line: missing files, modes it does
// not serve, negative lengths, short reads, names printed on one line, folders, FIFOs and a full
// device.
#include <zorv/CFile.h>

#include "TestSupport.h"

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
#include <string>

namespace {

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
