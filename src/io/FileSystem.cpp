// The system services of the file service, for POSIX systems and for Windows.
#include "io/FileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace filesystem {

namespace {

// The folder part of path, with its separator, and the name after it.
void Split(const std::string& path, std::string* folder, std::string* name)
{
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\:");
#else
    const size_t slash = path.rfind('/');
#endif
    *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

#ifdef _WIN32

int64_t RegularFileSize(FILE* stream)
{
    struct _stat64 info;
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return info.st_size;
}

int64_t Position(FILE* stream) { return _ftelli64(stream); }

FILE* OpenBeside(const char* path, const char* mode, std::string* target, std::string* temporary)
{
    *target = path;
    struct _stat64 old;
    if (_stat64(path, &old) == 0 && (old.st_mode & _S_IFMT) != _S_IFREG)
        return nullptr;
    std::string folder, name;
    Split(*target, &folder, &name);
    // GetTempFileName makes the file, with a name of its own, in the folder given.
    char made[MAX_PATH];
    if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "zrv", 0, made) == 0)
        return nullptr;
    *temporary = made;
    FILE* stream = std::fopen(made, mode);
    if (stream == nullptr)
        DeleteFileA(made);
    return stream;
}

bool SyncToDisk(FILE* stream) { return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0; }

bool Replace(const char* temporary, const char* target)
{
    return MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

int64_t RegularFileSize(FILE* stream)
{
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

int64_t Position(FILE* stream) { return int64_t(ftello(stream)); }

namespace {

// Paths in /dev and /proc name devices and descriptors (/dev/stdout, /dev/fd/3), not files that
// can be replaced.
bool NamesADescriptor(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

// The file that path names at the end of its symbolic links; empty where a link leads into /dev
// or /proc.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40 && !NamesADescriptor(path); ++hops)
    {
        char to[4096];
        const ssize_t length = readlink(path.c_str(), to, sizeof to);
        if (length <= 0 || size_t(length) >= sizeof to)
            return path;
        const std::string link(to, size_t(length));
        std::string folder, name;
        Split(path, &folder, &name);
        path = link[0] == '/' ? link : folder + link;
    }
    return NamesADescriptor(path) ? std::string() : path;
}

} // namespace

FILE* OpenBeside(const char* path, const char* mode, std::string* target, std::string* temporary)
{
    *target = FollowLinks(path);
    if (target->empty())
        return nullptr;
    // What path opens must be the file found at the end of the links, or absent like it.
    struct stat opened, old;
    const bool exists = stat(target->c_str(), &old) == 0;
    if (stat(path, &opened) == 0 ? !exists || opened.st_dev != old.st_dev || opened.st_ino != old.st_ino : exists)
        return nullptr;
    if (exists && !S_ISREG(old.st_mode))
        return nullptr;
    std::string folder, name;
    Split(*target, &folder, &name);
    *temporary = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(&(*temporary)[0]);
    if (fd < 0)
        return nullptr;
    if (exists)
    {
        // Ownership is kept where this user may keep it; permissions always.
        (void)!fchown(fd, old.st_uid, old.st_gid);
        fchmod(fd, old.st_mode & 07777);
    }
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr)
    {
        close(fd);
        std::remove(temporary->c_str());
    }
    return stream;
}

bool SyncToDisk(FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

bool Replace(const char* temporary, const char* target) { return std::rename(temporary, target) == 0; }

#endif

} // namespace filesystem
