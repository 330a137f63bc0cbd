// SPDX-License-Identifier: Zlib
// The checked file service's failures, each for real with its line and the system's reason:
// missing files, modes it does not serve, calls in the wrong direction, negative lengths, short
// reads, names printed on one line, folders, FIFOs and a full device.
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
#include <filesystem>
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

TEST_F(CFileDeathTest, CallsInTheWrongDirectionAreRefused)
{
    // As stdio refuses them: a read of a file opened for writing, a write of one opened for
    // reading. The byte written stays written, the file read stays as it was, and a save that
    // fails leaves no file.
    struct Case
    {
        const char* name;
        const char* mode;
        void (*call)(FileHandle*);
        const char* message;
    };
    const Case cases[] = {
        {"Read", "wb",
         [](FileHandle* f) {
             char b[4];
             gFile.WriteU8(f, 0x41);
             gFile.Read(f, b, 4);
         },
         "Error while reading file"},
        {"ReadU8", "wb", [](FileHandle* f) { gFile.ReadU8(f); }, "Error while reading file"},
        {"ReadU32", "wb", [](FileHandle* f) { gFile.ReadU32(f); }, "Error while reading file"},
        {"Peek", "wb",
         [](FileHandle* f) {
             char b[4];
             gFile.Peek(f, b, 4);
         },
         "Error while reading file"},
        {"Write", "rb", [](FileHandle* f) { gFile.Write(f, "z", 1); }, "Error while writing file"},
        {"WriteU8", "rb",
         [](FileHandle* f) {
             gFile.ReadU8(f);
             gFile.WriteU8(f, 'z');
         },
         "Error while writing file"},
        {"WriteDouble", "rb", [](FileHandle* f) { gFile.WriteDouble(f, 1.5); }, "Error while writing file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool reading = c.mode[0] == 'r';
        const std::string path = reading ? WriteScratch("direction.bin", {1, 2, 3}) : ScratchPath("direction.bin");
        EXPECT_FATAL_WITH_REASON(
            {
                FileHandle* file = gFile.Open(path.c_str(), c.mode);
                c.call(file);
                gFile.Close(file);
            },
            path + " : " + c.message + "\n", path + " : Bad file descriptor\n");
        if (reading)
            EXPECT_EQ(ReadWhole(path), (Bytes{1, 2, 3}));
        else
            EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(CFileDeathTest, SkipGoesForwardOnlyAndIsExact)
{
    const std::string path = WriteScratch("skip.bin", {1, 2, 3, 4});
    // Past the end of a file being read, as a read past it is.
    EXPECT_FATAL_WITH_REASON(
        {
            FileHandle* file = gFile.Open(path.c_str(), "rb");
            gFile.Skip(file, 5);
        },
        path + " : Error while reading file\n", "");
    EXPECT_FATAL_WITH_REASON(
        {
            FileHandle* file = gFile.Open(path.c_str(), "rb");
            gFile.Skip(file, 2);
            gFile.Skip(file, -1);
        },
        path + " : Error while seeking file\n", path + " : Invalid argument\n");
}

TEST_F(CFileDeathTest, TheSystemsReasonFollowsTheLine)
{
    // The line on standard output stays the same for every cause; the reason after it on standard
    // error says which. A file that ends early has no reason but its end.
    const std::string missing = ScratchPath("missing");
    const std::string missingFolder = ScratchPath("no-folder") + "/out.bin";
    const std::string three = WriteScratch("three", {1, 2, 3});
    EXPECT_FATAL_WITH_REASON(gFile.Open(missing.c_str(), "rb"), missing + " : Error while opening file\n",
                             missing + " : No such file or directory\n");
    EXPECT_FATAL_WITH_REASON(gFile.Open(missingFolder.c_str(), "wb"), missingFolder + " : Error while opening file\n",
                             missingFolder + " : No such file or directory\n");
    EXPECT_FATAL_WITH_REASON(gFile.ReadU32(gFile.Open(three.c_str(), "rb")), three + " : Error while reading file\n",
                             "");
#ifndef _WIN32
    const std::string folder = ScratchPath("a-folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FATAL_WITH_REASON(gFile.Open(folder.c_str(), "wb"), folder + " : Error while opening file\n",
                             folder + " : Is a directory\n");
    EXPECT_FATAL_WITH_REASON(
        {
            FileHandle* file = gFile.Open("/dev/full", "wb");
            gFile.WriteU32(file, 1);
            gFile.Close(file);
        },
        "/dev/full : Error while closing file\n", "/dev/full : No space left on device\n");
    // A file the user may not read; root may read any, so the child gives up being root first.
    const std::string secret = WriteScratch("secret", {1});
    ASSERT_EQ(chmod(secret.c_str(), 0), 0);
    EXPECT_FATAL_WITH_REASON(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                std::abort();
            gFile.Open(secret.c_str(), "rb");
        },
        secret + " : Error while opening file\n", secret + " : Permission denied\n");
#endif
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
