// SPDX-License-Identifier: Zlib
// What a file written over another carries of it (mode, owner, group, extended attributes) and who
// may save over it: a file that its user could not write in place, or whose owner a new file could
// not keep, is refused and left as it was.
#include <zorv/CFile.h>

#include "TestSupport.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using CFileReplaceDeathTest = ::testing::Test;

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
    for (const auto& [folder, named] : SaveFolders())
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
    for (const auto& [folder, named] : SaveFolders())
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

} // namespace
