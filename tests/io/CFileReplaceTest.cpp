// SPDX-License-Identifier: Zlib
// Files written over other files: the new bytes take the old file's place only once they are
// whole, the old file stays as it was after any failure, and nothing is left beside it. Links,
// permissions, devices, FIFOs and descriptors' names as they meet a save.
#include <zorv/CFile.h>

#include "TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace {

// Writes bytes to path through the file service, in pieces of every kind.
void Save(const std::string& path, const Bytes& bytes)
{
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    size_t at = 0;
    for (; at < bytes.size() && at < 7; ++at)
        gFile.WriteU8(file, bytes[at]);
    gFile.Write(file, bytes.data() + at, int(bytes.size() - at));
    gFile.Close(file);
}

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + seed + i / 253);
    return bytes;
}

TEST(CFileReplace, WritingOverAFileReplacesIt)
{
    // Twice over the same path in a folder of its own: the second content is there, and nothing
    // else.
    const std::filesystem::path folder = ScratchPath("folder");
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "over.bin").string();
    Save(path, Pattern(100000, 1));
    const Bytes second = Pattern(3000, 2);
    Save(path, second);
    EXPECT_EQ(ReadWhole(path), second);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

#ifndef _WIN32
using CFileReplaceDeathTest = ::testing::Test;

TEST_F(CFileReplaceDeathTest, AFailedWriteLeavesTheOldFileWhole)
{
    // A write that outgrows the buffer meets the limit part-way; one that stays in the buffer meets
    // it at the close. (The limit holds for the file that takes the fatal line too.)
    const struct
    {
        size_t size;
        const char* message;
    } cases[] = {{1 << 20, "Error while writing file"}, {1618, "Error while closing file"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const Bytes before = {1, 2, 3};
        const std::string path = WriteScratch("kept.bin", before);
        const Bytes bigger = Pattern(c.size, 3);
        EXPECT_FATAL(
            {
                LimitFileSize(1000);
                Save(path, bigger);
            },
            path + " : " + c.message + "\n");
        EXPECT_EQ(ReadWhole(path), before);
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
        // Where no file was, none is left.
        const std::string absent = ScratchPath("absent.bin");
        EXPECT_FATAL(
            {
                LimitFileSize(1000);
                Save(absent, bigger);
            },
            absent + " : " + c.message + "\n");
        EXPECT_NE(access(absent.c_str(), F_OK), 0);
        EXPECT_THAT(LeftBeside(absent), ::testing::IsEmpty());
    }
}

TEST(CFileReplace, LinksAndPermissionsStay)
{
    const std::string target = WriteScratch("target.bin", {9, 9, 9});
    const std::string link = ScratchPath("link.bin");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link, resolved from the link's folder.
    ASSERT_EQ(symlink(target.substr(target.rfind('/') + 1).c_str(), link.c_str()), 0);
    const Bytes content = Pattern(5000, 4);
    Save(link, content);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWhole(target), content);

    // A new file gets the permissions that the umask leaves.
    const mode_t mask = umask(022);
    const std::string fresh = ScratchPath("fresh.bin");
    Save(fresh, content);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(CFileReplace, DescriptorNamesReachWhatTheDescriptorHasOpen)
{
    // /dev/fd/N and /proc/self/fd/N name an open descriptor. A regular file it has open is
    // replaced under its own name, like any other; one whose name is gone can only be written in
    // place.
    const std::string path = WriteScratch("descriptor.bin", {1, 2, 3});
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const Bytes content = Pattern(5000, 5);
    Save("/dev/fd/" + std::to_string(fd), content);
    EXPECT_EQ(ReadWhole(path), content);
    EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
    close(fd);

    const int unnamed = open(path.c_str(), O_RDWR);
    ASSERT_EQ(unlink(path.c_str()), 0);
    Save("/proc/self/fd/" + std::to_string(unnamed), content);
    EXPECT_EQ(lseek(unnamed, 0, SEEK_END), off_t(content.size()));
    close(unnamed);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
}

TEST(CFileReplace, FilesThatAreNotRegularAreWrittenInPlace)
{
    Save("/dev/null", Pattern(5000, 6));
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
    Save(fifo, content);
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_EQ(ReadWhole(copy), content);
}

// The same file under the names a user may give it: each is replaced beside its real name, and
// kept whole when a save fails.
std::vector<std::string> SpellingsOf(const std::string& name)
{
    // As long as a name can be, in a folder of its own: ".name.XXXXXX" would not fit beside it.
    const std::string longNames = ScratchPath("long");
    mkdir(longNames.c_str(), 0700);
    std::vector<std::string> paths = {ScratchPath(name),
                                      // Through a link to the root: the path starts with /proc.
                                      "/proc/self/root" + ScratchPath("proc-" + name),
                                      longNames + "/" + std::string(NAME_MAX - name.size(), 'n') + name};
    struct stat shm;
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode))
        paths.push_back("/dev/shm/zorv." + std::to_string(getpid()) + "." + name);
    // Near the longest path: folders of long names, one inside another.
    std::string deep = ScratchPath("deep");
    for (mkdir(deep.c_str(), 0700); deep.size() + 2 * NAME_MAX < PATH_MAX; mkdir(deep.c_str(), 0700))
        deep += "/" + std::string(NAME_MAX - 5, 'd');
    // One byte short of PATH_MAX, the zero that ends it included.
    const size_t last = std::min<size_t>(NAME_MAX, PATH_MAX - 2 - deep.size());
    paths.push_back(deep + "/" + std::string(last - name.size(), 'f') + name);
    return paths;
}

TEST_F(CFileReplaceDeathTest, EverySpellingOfARegularFileIsReplacedBesideIt)
{
    for (const std::string& path : SpellingsOf("kept.bin"))
    {
        SCOPED_TRACE(path.size() > 100 ? path.substr(0, 50) + "..." + path.substr(path.size() - 40) : path);
        FILE* old = std::fopen(path.c_str(), "wb");
        ASSERT_NE(old, nullptr);
        std::fputs("old", old);
        std::fclose(old);
        const Bytes before = ReadWhole(path);
        const Bytes bigger = Pattern(1 << 20, 8);
        // Room under the limit for the fatal line too, which goes to a file: paths are long here.
        EXPECT_FATAL(
            {
                LimitFileSize(64 << 10);
                Save(path, bigger);
            },
            path + " : Error while writing file\n");
        EXPECT_EQ(ReadWhole(path), before);
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());

        struct stat was, now;
        ASSERT_EQ(stat(path.c_str(), &was), 0);
        Save(path, bigger);
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, was.st_ino) << "written in place";
        EXPECT_EQ(ReadWhole(path), bigger);
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
        std::remove(path.c_str());
    }
}

// Runs in a death test's child: the rest of it as a user without rights, where this is root.
void BecomeSomeoneElse()
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        std::abort();
}

TEST_F(CFileReplaceDeathTest, TargetsThatCouldNotBeWrittenAreRefusedAndLeftAsTheyAre)
{
    // A file of the user's own that is read-only.
    const std::string readOnly = WriteScratch("read-only.bin", {1, 2, 3});
    // A file the user may write in a folder where they can make nothing.
    const std::string lockedFolder = ScratchPath("locked");
    ASSERT_EQ(mkdir(lockedFolder.c_str(), 0700), 0);
    const std::string inLocked = lockedFolder + "/file.bin";
    {
        FILE* file = std::fopen(inLocked.c_str(), "wb");
        std::fputs("old", file);
        std::fclose(file);
    }
    if (geteuid() == 0)
    {
        ASSERT_EQ(chown(readOnly.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(lockedFolder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(inLocked.c_str(), 65534, 65534), 0);
        // The run's scratch folder must let that user in.
        ASSERT_EQ(chmod(ScratchFolder().c_str(), 01777), 0);
    }
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(chmod(lockedFolder.c_str(), 0500), 0);
    std::vector<std::string> refused = {readOnly, inLocked};
    if (geteuid() == 0)
        // Someone else's file in a folder that anyone may write.
        refused.push_back(WriteScratch("someone-else.bin", {4, 5, 6}));

    for (const std::string& path : refused)
    {
        SCOPED_TRACE(path);
        const Bytes before = ReadWhole(path);
        struct stat was, now;
        ASSERT_EQ(stat(path.c_str(), &was), 0);
        EXPECT_FATAL(
            {
                BecomeSomeoneElse();
                Save(path, Pattern(1000, 9));
            },
            path + " : Error while opening file\n");
        EXPECT_EQ(ReadWhole(path), before);
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_mode, was.st_mode);
    }
    chmod(lockedFolder.c_str(), 0700);
}

TEST_F(CFileReplaceDeathTest, LinkLoopsAreRefused)
{
    const std::string a = ScratchPath("a"), b = ScratchPath("b"), c = ScratchPath("c"), self = ScratchPath("self");
    ASSERT_EQ(symlink(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(symlink(c.c_str(), b.c_str()), 0);
    ASSERT_EQ(symlink(a.c_str(), c.c_str()), 0);
    ASSERT_EQ(symlink(self.c_str(), self.c_str()), 0);
    for (const std::string& path : {a, c, self})
    {
        EXPECT_FATAL(Save(path, Pattern(1000, 10)), path + " : Error while opening file\n");
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << path;
    }
}

TEST_F(CFileReplaceDeathTest, AFolderWithNoInodeLeftRefusesTheSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes root";
    // A file system of three inodes: the folder and two files.
    const std::string folder = ScratchPath("tiny");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,nr_inodes=3") != 0)
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    const std::string path = folder + "/full.bin";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs("old", file);
        std::fclose(file);
        FILE* other = std::fopen((folder + "/other").c_str(), "wb");
        ASSERT_NE(other, nullptr);
        std::fclose(other);
    }
    EXPECT_FATAL(Save(path, Pattern(1000, 11)), path + " : Error while opening file\n");
    EXPECT_EQ(ReadWhole(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(umount(folder.c_str()), 0);
}

// Runs a save in a child that a signal ends part-way; returns how the child ended.
int SaveEndedBy(const std::string& path, int signal)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        FileHandle* file = gFile.Open(path.c_str(), "wb");
        const Bytes part = Pattern(1 << 20, 12);
        gFile.Write(file, part.data(), int(part.size()));
        std::raise(signal);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CFileReplace, ASignalThatEndsTheProgramLeavesNothingBeside)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL})
    {
        SCOPED_TRACE(strsignal(signal));
        const std::string path = WriteScratch("signalled.bin", {1, 2, 3});
        const int status = SaveEndedBy(path, signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(ReadWhole(path), (Bytes{1, 2, 3}));
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
    }
}

// A handler that lets the program go on: set by a program that handles the signal itself.
volatile sig_atomic_t gInterrupted = 0;

TEST(CFileReplace, ASignalTheProgramHandlesLetsTheSaveFinish)
{
    const std::string path = WriteScratch("handled.bin", {1, 2, 3});
    const auto previous = std::signal(SIGINT, [](int) { gInterrupted = 1; });
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    const Bytes content = Pattern(1 << 20, 13);
    gFile.Write(file, content.data(), int(content.size()));
    std::raise(SIGINT);
    gFile.Close(file);
    std::signal(SIGINT, previous);
    EXPECT_EQ(gInterrupted, 1);
    EXPECT_EQ(ReadWhole(path), content);
}
#endif

} // namespace
