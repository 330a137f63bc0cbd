// SPDX-License-Identifier: Zlib
// The file service's recoverable twins: each failure's Error, whose line is exactly what the fatal
// twin prints, with nothing printed and the program going on; a save given up after a failed
// write; and files read from memory and from a reader of the caller's as files on disk are.
#include <zorv/CFile.h>

#include "TestSupport.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace {

// A failure met twice: by the recoverable twin, in this process, and by the fatal one, in a child.
struct Case
{
    const char* name;
    // Runs in the test's own process, so it closes each handle it opens. A failed expectation
    // inside it prints to the captured output and so fails the check for silence too.
    std::function<Error()> recoverable;
    std::function<void()> fatal;
    ErrorKind kind;
    // Without the newline that ends the fatal twin's output; the test adds it when it compares the
    // two.
    std::string line;
    // An errno value, or 0 where the system reported no failure, as for a read past the end.
    int reason;
};

// The lambdas capture the paths by value because they run after this function's strings are gone.
std::vector<Case> Cases()
{
    const std::string missing = ScratchPath("missing");
    const std::string three = WriteScratch("three.bin", {1, 2, 3});
    const std::string fresh = ScratchPath("fresh.bin");
    std::vector<Case> cases = {
        {"missing",
         [=] {
             // Null from the start, so the check below shows that a failed open leaves the caller
             // without a handle.
             FileHandle* file = nullptr;
             const Error error = gFile.TryOpen(missing.c_str(), "rb", &file);
             EXPECT_EQ(file, nullptr);
             return error;
         },
         [=] { gFile.Open(missing.c_str(), "rb"); }, ErrorKind::kOpen, missing + " : Error while opening file", ENOENT},
        {"appending",
         [=] {
             FileHandle* file = nullptr;
             // The file exists, so it is the append mode that is refused, with EINVAL rather than
             // ENOENT.
             return gFile.TryOpen(three.c_str(), "ab", &file);
         },
         [=] { gFile.Open(three.c_str(), "ab"); }, ErrorKind::kOpen, three + " : Error while opening file", EINVAL},
        {"past the end",
         [=] {
             FileHandle* file = gFile.Open(three.c_str(), "rb");
             char bytes[4];
             // Four bytes are asked of a file of three: a short read counts as a failure, and the
             // end of a file sets no errno.
             const Error error = gFile.TryRead(file, bytes, 4);
             EXPECT_FALSE(gFile.TryClose(file));
             return error;
         },
         [=] {
             char bytes[4];
             // Nothing closes the handle here: the read ends the child first.
             gFile.Read(gFile.Open(three.c_str(), "rb"), bytes, 4);
         },
         ErrorKind::kRead, three + " : Error while reading file", 0},
        {"a read of a file being written",
         [=] {
             FileHandle* file = gFile.Open(fresh.c_str(), "wb");
             char bytes[1];
             const Error error = gFile.TryRead(file, bytes, 1);
             // A refused read does not spoil the file being written: its close still succeeds,
             // unlike the close after a write that failed.
             EXPECT_FALSE(gFile.TryClose(file));
             return error;
         },
         [=] {
             char bytes[1];
             gFile.Read(gFile.Open(fresh.c_str(), "wb"), bytes, 1);
         },
         ErrorKind::kRead, fresh + " : Error while reading file", EBADF},
        {"a write of a file being read",
         [=] {
             FileHandle* file = gFile.Open(three.c_str(), "rb");
             const Error error = gFile.TryWrite(file, "z", 1);
             EXPECT_FALSE(gFile.TryClose(file));
             return error;
         },
         [=] { gFile.Write(gFile.Open(three.c_str(), "rb"), "z", 1); }, ErrorKind::kWrite,
         three + " : Error while writing file", EBADF},
        {"a skip backwards",
         [=] {
             FileHandle* file = gFile.Open(three.c_str(), "rb");
             // Refused with EINVAL, and the handle can still be closed without an Error.
             const Error error = gFile.TrySkip(file, -1);
             EXPECT_FALSE(gFile.TryClose(file));
             return error;
         },
         [=] { gFile.Skip(gFile.Open(three.c_str(), "rb"), -1); }, ErrorKind::kSeek,
         three + " : Error while seeking file", EINVAL},
    };
#ifndef _WIN32
    cases.push_back({"a full device",
                     [] {
                         FileHandle* file = gFile.Open("/dev/full", "wb");
                         // The device refuses every byte with ENOSPC, yet this write succeeds:
                         // four bytes wait in a buffer until the close sends them, so the failure
                         // has the kind kClose and not kWrite.
                         EXPECT_FALSE(gFile.TryWrite(file, "1234", 4));
                         return gFile.TryClose(file);
                     },
                     [] {
                         FileHandle* file = gFile.Open("/dev/full", "wb");
                         gFile.Write(file, "1234", 4);
                         gFile.Close(file);
                     },
                     ErrorKind::kClose, "/dev/full : Error while closing file", ENOSPC});
#endif
    return cases;
}

using CFileRecoverDeathTest = ::testing::Test;

TEST_F(CFileRecoverDeathTest, EachFailureIsTheFatalLineAndNothingIsPrinted)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Only this call runs between the start and the end of the captures, so whatever they hold
        // comes from the recoverable twin or from its own expectations.
        const Error error = c.recoverable();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(error);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
        // Runs in a child, since the fatal twin ends its process; the loop goes on to the next
        // case here.
        EXPECT_FATAL(c.fatal(), c.line + "\n");
    }
    // And the program goes on: the next file opens, reads and closes.
    const std::string next = WriteScratch("next.bin", {7});
    FileHandle* file = nullptr;
    ASSERT_FALSE(gFile.TryOpen(next.c_str(), "rb", &file));
    uint8_t byte = 0;
    EXPECT_FALSE(gFile.TryRead(file, &byte, 1));
    EXPECT_EQ(byte, 7);
    EXPECT_FALSE(gFile.TryClose(file));
}

#ifndef _WIN32
TEST(CFileRecover, ASaveThatFailsIsGivenUpAndTheOldFileStays)
{
    // A file-size limit fails the write; TryClose then removes the temporary file and returns the
    // write's Error, on file systems with and without O_TMPFILE.
    for (const SaveFolder& folder : SaveFolders())
    {
        SCOPED_TRACE(folder.path);
        const std::string path = folder.path + "saved.bin";
        {
            FileHandle* old = gFile.Open(path.c_str(), "wb");
            gFile.Write(old, "old", 3);
            gFile.Close(old);
        }
        struct rlimit was;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        struct rlimit limit = was;
        // Only the soft limit is lowered. The hard one stays as it was, so the process may raise
        // the soft limit again without privileges.
        limit.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        FileHandle* file = nullptr;
        ASSERT_FALSE(gFile.TryOpen(path.c_str(), "wb", &file));
        // 1048576 bytes, about ten times the limit, so the write cannot fit under it.
        const Bytes big = Pattern(1 << 20, 3);
        // Going over the limit also raises SIGXFSZ, whose default action ends the program. The
        // service ignores that signal while a file is being written, so the failure comes back as
        // EFBIG instead.
        const Error written = gFile.TryWrite(file, big.data(), int(big.size()));
        const Error closed = gFile.TryClose(file);
        // Put back before the checks, because the limit holds for every file the process writes,
        // their output included.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
        EXPECT_EQ(written.kind, ErrorKind::kWrite);
        EXPECT_EQ(written.line, path + " : Error while writing file");
        EXPECT_EQ(written.reason, EFBIG);
        // The close repeats the write's kind and line instead of reporting a kClose of its own, so
        // a caller that looks only at the close still learns of the failure.
        EXPECT_EQ(closed.kind, ErrorKind::kWrite);
        EXPECT_EQ(closed.line, written.line);
        EXPECT_EQ(closed.closing, "");
        EXPECT_EQ(ReadWhole(path), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(LeftBeside(path), std::vector<std::string>());
    }
}
#endif

// A reader of the caller's that gives the bytes in pieces of 1 to 5.
struct Pieces
{
    // Not owned: the bytes must outlive every read through the handle.
    const Bytes* bytes;
    // How many bytes were given so far; it never passes the size of bytes, so the subtraction in
    // GivePieces cannot wrap.
    size_t at;
};

size_t GivePieces(void* user, void* buffer, size_t size)
{
    Pieces* pieces = static_cast<Pieces*>(user);
    // The smallest of the room in the buffer, the bytes left and a varying step. With room enough,
    // the offsets 0, 1, 3, 7 and 10 give pieces of 1, 2, 4, 3 and 1. At the end the bytes left are
    // 0, and returning 0 tells the caller so.
    const size_t piece = std::min({size, pieces->bytes->size() - pieces->at, 1 + pieces->at % 5});
    std::memcpy(buffer, pieces->bytes->data() + pieces->at, piece);
    pieces->at += piece;
    return piece;
}

TEST(CFileSources, MemoryAndReadersReadAsAFileDoes)
{
    const Bytes bytes = Pattern(300000, 9);
    const std::string path = WriteScratch("source.bin", bytes);
    Pieces pieces{&bytes, 0};
    // All three handles give the same bytes. The names "memory" and "reader" stand where a path
    // would, in file->path and in the error lines.
    FileHandle* files[] = {gFile.Open(path.c_str(), "rb"), gFile.OpenMemory(bytes.data(), bytes.size(), "memory"),
                           gFile.OpenReader(ReadCallbacks{GivePieces, &pieces}, "reader")};
    for (FileHandle* file : files)
    {
        SCOPED_TRACE(file->path);
        uint8_t peeked[10];
        // Peeking does not move the position: the next read still gives bytes[0].
        ASSERT_EQ(gFile.Peek(file, peeked, 10), 10);
        EXPECT_TRUE(std::equal(peeked, peeked + 10, bytes.begin()));
        EXPECT_EQ(gFile.ReadU8(file), bytes[0]);
        // The low byte comes first: 0x34 followed by 0x12 reads as 0x1234.
        EXPECT_EQ(gFile.ReadU16(file), bytes[1] | bytes[2] << 8);
        gFile.Skip(file, 1000);
        Bytes read(200000);
        gFile.Read(file, read.data(), int(read.size()));
        // 1 byte, 2 bytes and the skip of 1000 come before this read, so it starts at 1003 and
        // ends at 201003.
        EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 1003));
        const bool seekable = file->path != std::string("reader");
        // 98997 bytes are left of 300000; a reader cannot know its size and answers -1.
        EXPECT_EQ(gFile.BytesLeft(file), seekable ? int64_t(bytes.size() - 201003) : -1);
        int32_t position = 0;
        // An Error is true when something failed, so the reader's handle must fail here and the
        // other two must not.
        EXPECT_EQ(bool(gFile.TryTell(file, &position)), !seekable);
        if (seekable)
        {
            EXPECT_EQ(position, 201003);
            gFile.Seek(file, 5, SEEK_SET);
            EXPECT_EQ(gFile.ReadU8(file), bytes[5]);
        }
        // As large as the whole source, so the read must run past the end from either position: 6
        // after the seek, or 201003 for the reader.
        Bytes rest(bytes.size());
        const Error past = gFile.TryRead(file, rest.data(), int(rest.size()));
        EXPECT_EQ(past.kind, ErrorKind::kRead);
        EXPECT_EQ(past.line, std::string(file->path) + " : Error while reading file");
        EXPECT_EQ(gFile.TryWrite(file, "z", 1).kind, ErrorKind::kWrite);
        // The fatal close would end the test on an Error, so neither the short read nor the
        // refused write may be held against it.
        gFile.Close(file);
    }
}

} // namespace
