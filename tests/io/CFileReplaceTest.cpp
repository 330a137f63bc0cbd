// Files written over other files: the new bytes take the old file's place only once they are
// whole, the old file stays as it was after any failure, and nothing is left beside it. Links,
// permissions, devices, FIFOs and descriptors' names as they meet a save.
#include "io/CFile.h"

#include "TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
    } cases[] = {{256 << 10, "Error while writing file"}, {1618, "Error while closing file"}};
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

TEST(CFileReplace, DescriptorNamesAreWrittenInPlace)
{
    // /dev/fd/N and /proc/self/fd/N name an open descriptor: what it has open gets the bytes, even
    // a regular file, and even one whose name is gone.
    const std::string path = ScratchPath("descriptor.bin");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    struct stat before, after;
    ASSERT_EQ(fstat(fd, &before), 0);
    const Bytes content = Pattern(5000, 5);
    Save("/dev/fd/" + std::to_string(fd), content);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadWhole(path), content);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    Save("/proc/self/fd/" + std::to_string(fd), content);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), off_t(content.size()));
    close(fd);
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
#endif

} // namespace
