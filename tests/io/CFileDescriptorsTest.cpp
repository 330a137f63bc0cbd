// SPDX-License-Identifier: Zlib
// Names that a save writes in place, never replaces: descriptors' names (/dev/stdout, /dev/fd/N, and
// each thread's in /proc), written and read through the descriptor from where it stands, closed ones
// refused; devices and FIFOs.
#include <zorv/CFile.h>

#include "TestSupport.h"
#include "io/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace {

using CFileReplaceDeathTest = ::testing::Test;

// The name with each of the words below replaced by its number in this process: PID its id, TID
// this thread's, OTHER another thread's, FD the descriptor fd.
std::string WithNumbers(std::string name, pid_t other, int fd)
{
    const std::pair<const char*, long> words[] = {
        {"PID", long(getpid())}, {"TID", long(syscall(SYS_gettid))}, {"OTHER", long(other)}, {"FD", long(fd)}};
    for (const auto& word : words)
        for (size_t at; (at = name.find(word.first)) != std::string::npos;)
            name.replace(at, std::strlen(word.first), std::to_string(word.second));
    return name;
}

// Runs in a child the saves of first and then second to name, through standard output made fd,
// as a shell's redirection makes it; the name's words are the child's numbers (WithNumbers), with
// a thread beside the one that saves. Returns how the child ended.
int SaveTwiceAsStandardOutput(int fd, const std::string& name, const Bytes& first, const Bytes& second)
{
    const pid_t child = fork();
    if (child == 0)
    {
        std::promise<pid_t> started;
        std::promise<void> done;
        std::thread other([&] {
            started.set_value(pid_t(syscall(SYS_gettid)));
            done.get_future().wait();
        });
        const std::string named = WithNumbers(name, started.get_future().get(), fd);
        dup2(fd, 1);
        SaveInPieces(named, first);
        SaveInPieces(named, second);
        done.set_value();
        other.join();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CFileReplace, DescriptorNamesAreWrittenThroughTheDescriptor)
{
    // /dev/stdout, /dev/fd/N, /proc/self/fd/N, the folders of each thread's descriptors in /proc
    // (the one that saves, another) and the names that lead to them name an open descriptor: a
    // save is written through it, from where it stands and as it was opened, as every Unix tool
    // writes to "-". A regular file it has open is written in place, never replaced: an appending
    // redirection keeps what the file held, and two saves keep both.
    const std::string link = ScratchPath("to-stdout");
    ASSERT_EQ(symlink("/dev/stdout", link.c_str()), 0);
    const struct
    {
        const char* what;
        int flags;
        off_t at;
        Bytes kept; // of the old bytes "log"
    } descriptors[] = {{"appending (>>)", O_WRONLY | O_APPEND, 0, {'l', 'o', 'g'}}, {"at its place", O_RDWR, 1, {'l'}}};
    const Bytes first = Pattern(3000, 6), second = Pattern(300000, 7);
    for (const auto& d : descriptors)
        for (const std::string& name :
             {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
              std::string("/proc/PID/fd/1"), std::string("/dev/../dev/./stdout"), link,
              std::string("/proc/thread-self/fd/1"), std::string("/proc/self/task/TID/fd/1"),
              std::string("/proc/PID/task/TID/fd/1"), std::string("/proc/self/task/OTHER/fd/1"),
              std::string("/proc/PID/task/OTHER/../TID/fd/1"), std::string("/dev/fd/FD"),
              std::string("/proc/thread-self/fd/FD"), std::string("/proc/self/task/OTHER/fd/FD")})
        {
            SCOPED_TRACE(std::string(d.what) + ", " + name);
            const std::string path = WriteScratch("log.bin", {'l', 'o', 'g'});
            const int fd = open(path.c_str(), d.flags);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(lseek(fd, d.at, SEEK_SET), d.at);
            struct stat was, now;
            ASSERT_EQ(stat(path.c_str(), &was), 0);
            EXPECT_EQ(SaveTwiceAsStandardOutput(fd, name, first, second), 0);
            Bytes expected = d.kept;
            expected.insert(expected.end(), first.begin(), first.end());
            expected.insert(expected.end(), second.begin(), second.end());
            EXPECT_EQ(ReadWhole(path), expected);
            ASSERT_EQ(stat(path.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, was.st_ino) << "replaced";
            // The descriptor itself moved: the saves went through it.
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), off_t(expected.size()));
            EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
            close(fd);
        }

    // A file whose name is gone, reached through its descriptor.
    const std::string path = WriteScratch("descriptor.bin", {1, 2, 3});
    const int unnamed = open(path.c_str(), O_RDWR);
    ASSERT_EQ(unlink(path.c_str()), 0);
    SaveInPieces("/proc/self/fd/" + std::to_string(unnamed), first);
    EXPECT_EQ(lseek(unnamed, 0, SEEK_END), off_t(first.size()));
    close(unnamed);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
}

TEST(CFileReplace, ADescriptorNameIsReadFromWhereItStands)
{
    const std::string path = WriteScratch("read.bin", {'a', 'b', 'c', 'd', 'e', 'f'});
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);
    FileHandle* file = gFile.Open(("/dev/fd/" + std::to_string(fd)).c_str(), "rb");
    char read[4];
    gFile.Read(file, read, 4);
    gFile.Close(file);
    EXPECT_EQ(std::string(read, 4), "cdef");
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6);
    close(fd);
}

TEST_F(CFileReplaceDeathTest, DescriptorsThatCannotTakeTheSaveAreRefused)
{
    // A closed descriptor, one not open the way asked, and a standard stream that was closed when
    // the program started: "Error while opening file", and the file behind stays as it was.
    const std::string path = WriteScratch("behind.bin", {1, 2, 3});
    const int closed = open(path.c_str(), O_RDONLY);
    close(closed);
    const int readOnly = open(path.c_str(), O_RDONLY);
    const int writeOnly = open(path.c_str(), O_WRONLY | O_APPEND);
    const int pathOnly = open(path.c_str(), O_PATH);
    const auto name = [](int fd) { return "/dev/fd/" + std::to_string(fd); };
    const struct
    {
        std::string path;
        const char* mode;
        bool standardInputClosed; // when the program started
    } cases[] = {
        {name(closed), "wb", false},   {name(readOnly), "wb", false}, {name(writeOnly), "rb", false},
        {name(pathOnly), "wb", false}, {name(pathOnly), "rb", false}, {"/dev/stdin", "rb", true},
        {"/dev/fd/0", "wb", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path + " " + c.mode);
        EXPECT_FATAL(
            {
                if (c.standardInputClosed)
                {
                    close(0);
                    filesystem::KeepStandardStreams();
                }
                FileHandle* file = gFile.Open(c.path.c_str(), c.mode);
                gFile.WriteU8(file, 9);
                gFile.Close(file);
            },
            c.path + " : Error while opening file\n");
        EXPECT_EQ(ReadWhole(path), (Bytes{1, 2, 3}));
    }
    close(readOnly);
    close(writeOnly);
    close(pathOnly);
}

TEST(CFileReplace, FilesThatAreNotRegularAreWrittenInPlace)
{
    SaveInPieces("/dev/null", Pattern(5000, 6));
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    const std::string fifo = ScratchPath("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string copy = ScratchPath("copy");
    const pid_t reader = fork();
    if (reader == 0)
    {
        const Bytes bytes = ReadWhole(fifo);
        FILE* out = std::fopen(copy.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        _exit(0);
    }
    const Bytes content = Pattern(200000, 7);
    SaveInPieces(fifo, content);
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_EQ(ReadWhole(copy), content);
}

} // namespace
