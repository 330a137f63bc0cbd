// SPDX-License-Identifier: Zlib
// Files written over other files: the new bytes take the old file's place only once they are
// whole, the old file stays as it was after any failure, and nothing is left beside it, under every
// name a user may give it. CFileOwnersTest.cpp has what the new file carries and who may save it,
// CFileDescriptorsTest.cpp the names that are written in place.
#include <zorv/CFile.h>

#include "TestSupport.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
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

#ifdef __linux__
// Linux's mount call and tmpfs.
TEST_F(CFileReplaceDeathTest, AFolderWithNoInodeLeftRefusesTheSave)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system takes root";
    // A file system of three inodes: the folder and two files.
    const std::string folder = ScratchPath("tiny");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,nr_inodes=3") != 0)
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    // Unmounted however the test ends, a failed assertion's return too.
    struct Unmount
    {
        const std::string& folder;
        // Detached, where a file the test left open keeps it busy.
        ~Unmount() { EXPECT_EQ(umount2(folder.c_str(), MNT_DETACH), 0) << folder; }
    } unmount{folder};
    const std::string path = folder + "/full.bin";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("old", file);
        std::fclose(file);
        FILE* other = std::fopen((folder + "/other").c_str(), "wb");
        ASSERT_NE(other, nullptr);
        std::fclose(other);
    }
    EXPECT_FATAL(SaveInPieces(path, Pattern(1000, 11)), path + " : Error while opening file\n");
    EXPECT_EQ(ReadWhole(path), (Bytes{'o', 'l', 'd'}));
}
#endif

#endif

} // namespace
