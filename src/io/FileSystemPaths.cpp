// SPDX-License-Identifier: Zlib
// Where a path leads on POSIX systems: its symbolic links followed, a descriptor that it names (by
// any of its names in /dev/fd and /proc) reached through the descriptor, and closed standard streams
// kept apart from the files opened later.
#include "io/FileSystem.h"

#include "io/FileSystemPosix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <string>

namespace filesystem {

namespace {

// The most symbolic links followed in a row before the path counts as a loop, as Linux counts.
constexpr int kMaxLinks = 40;

// The standard descriptors that KeepStandardStreams opened on the null device, as they were then.
struct stat gStandIns[3];
bool gStandIn[3];

// Whether info is one of this process's folders of descriptors: /dev/fd, or /proc's of the process
// or of one of its threads (/proc/self/fd, /proc/thread-self/fd, /proc/<pid>/task/<tid>/fd), by
// whatever path it was reached. Each thread has a folder of its own, which lists the descriptors
// that they all share.
bool FolderOfDescriptors(const struct stat& info)
{
    struct stat descriptors;
    for (const char* folder : {"/dev/fd", "/proc/self/fd", "/proc/thread-self/fd"})
        if (stat(folder, &descriptors) == 0 && SameFile(info, descriptors))
            return true;
    // Another thread's, in /proc.
    if (stat("/proc/self/task", &descriptors) != 0 || descriptors.st_dev != info.st_dev)
        return false;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool found = false;
    for (const dirent* task = readdir(tasks); task != nullptr && !found; task = readdir(tasks))
        found = task->d_name[0] != '.' &&
                stat(("/proc/self/task/" + std::string(task->d_name) + "/fd").c_str(), &descriptors) == 0 &&
                SameFile(info, descriptors);
    closedir(tasks);
    return found;
}

// The descriptor that name in folder stands for, where folder is one of this process's folders of
// descriptors; -1 for any other name.
int DescriptorIn(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1) ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    struct stat named;
    if (stat(folder.empty() ? "." : folder.c_str(), &named) != 0 || !FolderOfDescriptors(named))
        return -1;
    return std::stoi(name);
}

} // namespace

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void Split(const std::string& path, std::string* folder, std::string* name)
{
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Follow(const std::string& path, Destination* to)
{
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops)
    {
        std::string folder, name;
        Split(current, &folder, &name);
        to->end = current;
        // Before the link is read: a descriptor's name leads to what it has open, which the
        // descriptor itself is written through.
        if ((to->descriptor = DescriptorIn(folder, name)) >= 0)
            return true;
        struct stat info;
        char link[PATH_MAX];
        const ssize_t length = lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode)
                                   ? readlink(current.c_str(), link, sizeof link)
                                   : -1;
        if (length <= 0 || size_t(length) >= sizeof link)
            return true;
        current = link[0] == '/' ? std::string(link, size_t(length)) : folder + std::string(link, size_t(length));
    }
    return false;
}

FILE* OpenDescriptor(int descriptor, const char* mode, bool writing)
{
    // A stand-in for a closed standard stream, or a descriptor not open that way, is refused as a
    // closed one is: EBADF.
    const int flags = fcntl(descriptor, F_GETFL);
    struct stat info;
    if (flags < 0 || (descriptor <= 2 && gStandIn[descriptor] && fstat(descriptor, &info) == 0 &&
                      SameFile(info, gStandIns[descriptor])))
    {
        errno = EBADF;
        return nullptr;
    }
#ifdef O_PATH
    if ((flags & O_PATH) != 0)
    {
        errno = EBADF;
        return nullptr;
    }
#endif
    const int access = flags & O_ACCMODE;
    if (access != O_RDWR && access != (writing ? O_WRONLY : O_RDONLY))
    {
        errno = EBADF;
        return nullptr;
    }
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    FILE* stream = copy < 0 ? nullptr : fdopen(copy, mode);
    if (stream == nullptr && copy >= 0)
    {
        const ReasonKept kept;
        close(copy);
    }
    return stream;
}

FILE* Open(const char* path, const char* mode)
{
    try
    {
        Destination to;
        if (Follow(path, &to) && to.descriptor >= 0)
            return OpenDescriptor(to.descriptor, mode, false);
    }
    catch (const std::bad_alloc&)
    {
        errno = ENOMEM;
        return nullptr;
    }
    return std::fopen(path, mode);
}

void KeepStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
        {
            // The lowest free number is this one.
            const int null = open("/dev/null", O_RDONLY);
            if (null == fd)
                gStandIn[fd] = fstat(fd, &gStandIns[fd]) == 0;
            else if (null >= 0)
                close(null);
        }
}

} // namespace filesystem
