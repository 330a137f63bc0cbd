// SPDX-License-Identifier: Zlib
// Files written over other files: the new bytes take the old file's place only once they are
// whole, carrying what the old file carried, the old file stays as it was after any failure, and
// nothing is left beside it. Links, permissions, owners, extended attributes, devices, FIFOs and
// descriptors' names as they meet a save.
#include <zorv/CFile.h>

#include "TestSupport.h"
#include "io/FileSystem.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(CFileReplace, WritingOverAFileReplacesIt)
{
    // Twice over the same path in a folder of its own: the second content is there, and nothing
    // else.
    const std::filesystem::path folder = ScratchPath("folder");
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "over.bin").string();
    SaveInPieces(path, Pattern(100000, 1));
    const Bytes second = Pattern(3000, 2);
    SaveInPieces(path, second);
    EXPECT_EQ(ReadWhole(path), second);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

#ifndef _WIN32
using CFileReplaceDeathTest = ::testing::Test;

// The folders where saves are tried: this run's scratch folder, on a file system with unnamed
// temporary files where this is Linux, and one without them where this machine can mount one, so
// that the new file has a name beside its target there.
std::vector<std::string> SaveFolders()
{
    std::vector<std::string> folders = {ScratchFolder()};
    std::string why;
    const std::string named = NamedTemporaryFolder(&why);
    if (!named.empty())
        folders.push_back(named + "/");
    return folders;
}

TEST_F(CFileReplaceDeathTest, AFailedWriteLeavesTheOldFileWhole)
{
    // A write that outgrows the buffer meets the limit part-way; one that stays in the buffer meets
    // it at the close. (The limit holds for the file that takes the fatal line too.)
    const struct
    {
        size_t size;
        const char* message;
    } cases[] = {{1 << 20, "Error while writing file"}, {1618, "Error while closing file"}};
    for (const std::string& folder : SaveFolders())
        for (const auto& c : cases)
        {
            SCOPED_TRACE(folder + " " + std::to_string(c.size));
            const Bytes before = {1, 2, 3};
            const std::string path = folder + "kept.bin";
            {
                std::ofstream old(path, std::ios::binary);
                old.write("\1\2\3", 3);
            }
            const Bytes bigger = Pattern(c.size, 3);
            EXPECT_FATAL(
                {
                    LimitFileSize(1000);
                    SaveInPieces(path, bigger);
                },
                path + " : " + c.message + "\n");
            EXPECT_EQ(ReadWhole(path), before);
            EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
            std::remove(path.c_str());
            // Where no file was, none is left.
            const std::string absent = folder + "absent.bin";
            EXPECT_FATAL(
                {
                    LimitFileSize(1000);
                    SaveInPieces(absent, bigger);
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
    SaveInPieces(link, content);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWhole(target), content);

    // A new file gets the permissions that the umask leaves.
    const mode_t mask = umask(022);
    const std::string fresh = ScratchPath("fresh.bin");
    SaveInPieces(fresh, content);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Where this is root, the other user and group that the tests give files and take on; ones that no
// account of this machine is likely to have.
constexpr uid_t kOwner = 2001, kMember = 2002;
constexpr gid_t kGroup = 3000;

TEST(CFileReplace, AReplacedFileCarriesWhatTheOldOneDid)
{
    // Modes of every kind, someone else's owner and group where this is root (who may give them),
    // and an extended attribute: the new file has them all, on either kind of file system.
    const uid_t self = geteuid();
    const gid_t group = getegid();
    const struct
    {
        const char* what;
        mode_t mode;
        uid_t uid;
        gid_t gid;
    } cases[] = {
        {"private", 0600, self, group},
        {"read by the group, as umask 022 would not leave it", 0640, self, group},
        {"read by others alone", 0604, self, group},
        {"executable", 0755, self, group},
        {"set-user-ID", 04755, self, group},
        {"set-group-ID", 02775, self, group},
        {"sticky", 01644, self, group},
        {"someone else's", 0664, kOwner, kGroup},
        {"someone else's, set-group-ID", 02664, kOwner, kGroup},
    };
    for (const std::string& folder : SaveFolders())
        for (const auto& c : cases)
        {
            SCOPED_TRACE(folder + ": " + c.what);
            if (c.uid != self && self != 0)
                continue;
            const std::string path = folder + "carried.bin";
            {
                std::ofstream old(path, std::ios::binary);
                old << "old";
            }
            ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
            const bool attributes = setxattr(path.c_str(), "user.zorv.camera", "phone", 5, 0) == 0;
            struct stat was, now;
            ASSERT_EQ(stat(path.c_str(), &was), 0);
            const Bytes content = Pattern(3000, 4);
            SaveInPieces(path, content);
            ASSERT_EQ(stat(path.c_str(), &now), 0);
            EXPECT_NE(now.st_ino, was.st_ino) << "written in place";
            EXPECT_EQ(now.st_mode, was.st_mode);
            EXPECT_EQ(now.st_uid, c.uid);
            EXPECT_EQ(now.st_gid, c.gid);
            char value[16] = {};
            if (attributes)
            {
                EXPECT_EQ(getxattr(path.c_str(), "user.zorv.camera", value, sizeof value), 5) << std::strerror(errno);
                EXPECT_STREQ(value, "phone");
            }
            EXPECT_EQ(ReadWhole(path), content);
            EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
            std::remove(path.c_str());
        }
}

TEST(CFileReplace, AReplacedFileIsANewFileForItsHardLinks)
{
    // The save takes the name it was given; another name of the old file keeps the old bytes.
    const std::string path = WriteScratch("linked.bin", {1, 2, 3});
    const std::string other = ScratchPath("other-name.bin");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const Bytes content = Pattern(3000, 5);
    SaveInPieces(path, content);
    EXPECT_EQ(ReadWhole(path), content);
    EXPECT_EQ(ReadWhole(other), (Bytes{1, 2, 3}));
}

// Runs in a child the saves of first and then second to name, through standard output made fd,
// as a shell's redirection makes it; PID in name stands for the child's process id. Returns how
// the child ended.
int SaveTwiceAsStandardOutput(int fd, std::string name, const Bytes& first, const Bytes& second)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const size_t pid = name.find("PID");
        if (pid != std::string::npos)
            name.replace(pid, 3, std::to_string(getpid()));
        dup2(fd, 1);
        SaveInPieces(name, first);
        SaveInPieces(name, second);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CFileReplace, DescriptorNamesAreWrittenThroughTheDescriptor)
{
    // /dev/stdout, /dev/fd/N, /proc/self/fd/N and the names that lead to them name an open
    // descriptor: a save is written through it, from where it stands and as it was opened, as
    // every Unix tool writes to "-". A regular file it has open is written in place, never
    // replaced: an appending redirection keeps what the file held, and two saves keep both.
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
              std::string("/proc/PID/fd/1"), std::string("/dev/../dev/./stdout"), link})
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
    // Where the new file has a name beside its target.
    std::string why;
    const std::string named = NamedTemporaryFolder(&why);
    if (!named.empty())
        paths.push_back(named + "/" + name);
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
                SaveInPieces(path, bigger);
            },
            path + " : Error while writing file\n");
        EXPECT_EQ(ReadWhole(path), before);
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());

        struct stat was, now;
        ASSERT_EQ(stat(path.c_str(), &was), 0);
        SaveInPieces(path, bigger);
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, was.st_ino) << "written in place";
        EXPECT_EQ(ReadWhole(path), bigger);
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
        std::remove(path.c_str());
    }
}

// Runs in a child that is root: the rest of it as the user uid, of the group gid and of group too.
void Become(uid_t uid, gid_t gid, gid_t group)
{
    if (setgroups(1, &group) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        std::abort();
}

// Runs in a death test's child: the rest of it as a user without rights, where this is root.
void BecomeSomeoneElse()
{
    if (geteuid() == 0)
        Become(65534, 65534, 65534);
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
                SaveInPieces(path, Pattern(1000, 9));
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

TEST_F(CFileReplaceDeathTest, AGroupMembersSaveOverSomeoneElsesFileIsRefused)
{
    // A file of kOwner's that its group may write, in a folder that the group may write, saved by
    // kMember of that group: the new file could not be given its owner, who could then no longer
    // write it. Refused and left as it was; its owner's own save replaces it as it was.
    if (geteuid() != 0)
        GTEST_SKIP() << "taking another user's and group's ids takes root";
    for (const std::string& folder : SaveFolders())
    {
        SCOPED_TRACE(folder);
        const std::string shared = folder + "shared";
        ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
        ASSERT_EQ(chown(shared.c_str(), kOwner, kGroup), 0);
        const std::string path = shared + "/picture.bin";
        {
            std::ofstream old(path, std::ios::binary);
            old << "old";
        }
        ASSERT_EQ(chown(path.c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
        struct stat was, now;
        ASSERT_EQ(stat(path.c_str(), &was), 0);
        EXPECT_FATAL(
            {
                Become(kMember, kMember, kGroup);
                SaveInPieces(path, Pattern(1000, 9));
            },
            path + " : Error while opening file\n");
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_uid, kOwner);
        EXPECT_EQ(now.st_gid, kGroup);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(ReadWhole(path), (Bytes{'o', 'l', 'd'}));
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());

        const Bytes content = Pattern(1000, 10);
        EXPECT_EXIT(
            {
                Become(kOwner, kOwner, kGroup);
                SaveInPieces(path, content);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_uid, kOwner);
        EXPECT_EQ(now.st_gid, kGroup);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(ReadWhole(path), content);
        std::filesystem::remove_all(shared);
    }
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
        EXPECT_FATAL(SaveInPieces(path, Pattern(1000, 10)), path + " : Error while opening file\n");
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
    EXPECT_FATAL(SaveInPieces(path, Pattern(1000, 11)), path + " : Error while opening file\n");
    EXPECT_EQ(ReadWhole(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(umount(folder.c_str()), 0);
}

#endif

} // namespace
