// SPDX-License-Identifier: Zlib
// The file service's saves on POSIX systems: a temporary file in the target's folder, unnamed
// (O_TMPFILE) until whole where Linux allows, with what the old file carries, and an atomic rename.
// Where the path names a descriptor or a device, a write through it. The design is at the head of
// FileSystemSignals.cpp.
#include "io/FileSystem.h"

#include "io/FileSystemPosix.h"
#include "io/TemporaryName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace filesystem {

struct Output
{
    SizeLimitIgnored sizeLimit; // from before the temporary file is made until after it is gone
    // While the temporary file may have a name, from before it has one.
    std::optional<EndingSignalsHandled> ending;
    int folder = -1;  // the target's folder, open; -1 for a file written in place
    std::string name; // the target's name in it
    // The temporary file's name in the folder; empty while it has none (O_TMPFILE).
    std::string temporary;
    PendingFile* pending = nullptr; // its entry in the list that a signal walks

    ~Output()
    {
        const ReasonKept kept;
        if (pending != nullptr)
            ReturnPending(pending);
        if (folder >= 0)
            close(folder);
    }
};

int64_t RegularFileSize(FILE* stream)
{
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

int64_t Position(FILE* stream) { return int64_t(ftello(stream)); }

bool SeekTo(FILE* stream, int64_t position) { return fseeko(stream, off_t(position), SEEK_SET) == 0; }

namespace {

// A name for the temporary file of a save to name: the process and the time tell it from
// another program's.
std::string TemporaryBeside(const std::string& name)
{
    const uint64_t entropy = uint64_t(getpid()) << 32 ^ uint64_t(std::time(nullptr));
    return TemporaryName(name, NAME_MAX, entropy);
}

// Removes a named temporary file: the old one stays as it was.
void RemoveTemporary(Output* output)
{
    if (!output->temporary.empty())
        unlinkat(output->folder, output->temporary.c_str(), 0);
    output->temporary.clear();
    if (output->pending != nullptr)
        ForgetPending(output->pending);
}

// Gives the temporary file a name in the target's folder, by make(name), which fails with EEXIST
// where a file has that name. The name is recorded as the file has it, before an ending signal's
// handler on any thread can look for it.
template <typename Make> bool MakeNamed(Output* output, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        output->temporary = TemporaryBeside(output->name);
        bool made = false;
        int error = 0;
        {
            const NamingFile naming;
            if (!naming.Ending())
            {
                made = make(output->temporary.c_str());
                error = errno;
                if (made)
                    RecordPending(output->pending, output->folder, output->temporary.c_str());
            }
        }
        StopIfEnding();
        if (made)
            return true;
        output->temporary.clear();
        if (error != EEXIST)
        {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// Gives an O_TMPFILE file its name in the folder: linkat of its descriptor's name in /proc.
bool LinkUnnamed(int fd, Output* output)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return MakeNamed(output, [&](const char* name) {
        return linkat(AT_FDCWD, self.c_str(), output->folder, name, AT_SYMLINK_FOLLOW) == 0;
    });
}

// Whether an O_TMPFILE file can be given a name later: that goes through /proc.
bool CanLinkUnnamed()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Makes the temporary file in target's folder: O_TMPFILE where the system can, or with a name,
// recorded for the signals; a file of the user's own permissions where old is -1, and one that
// carries old's where it is the old file, open.
FILE* OpenTemporary(const std::string& target, int old, const char* mode, Output* made)
{
    std::string folderPath;
    Split(target, &folderPath, &made->name);
    made->pending = ClaimPending();
    struct stat was;
    if (made->name.empty())
    {
        errno = EISDIR;
        return nullptr;
    }
    if (old >= 0 && fstat(old, &was) != 0)
        return nullptr;
    made->folder = open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (made->folder < 0)
        return nullptr;
    // A private file, which takes the old file's permissions before anything is written: they may be
    // narrower than the user's mask.
    const mode_t permissions = old < 0 ? 0666 : 0600;
    int fd = -1;
    bool unnamed = false;
#ifdef O_TMPFILE
    if (CanLinkUnnamed())
    {
        fd = openat(made->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
        // Only a file system without O_TMPFILE (FUSE, NFS) takes a named file instead.
        unnamed = fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL);
    }
#endif
    if (!unnamed)
    {
        made->ending.emplace();
        MakeNamed(made, [&](const char* name) {
            fd = openat(made->folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
            return fd >= 0;
        });
    }
    FILE* stream = fd >= 0 && (old < 0 || Carry(old, was, fd)) ? fdopen(fd, mode) : nullptr;
    if (stream == nullptr)
    {
        const ReasonKept kept;
        if (fd >= 0)
            close(fd);
        RemoveTemporary(made);
    }
    return stream;
}

// Whether the regular file that path leads to, as opened tells, is the one named end, the end of
// its links: a file with a name of its own, which a save replaces. A file renamed over path
// meanwhile, by another thread's save or another program's, changes what path leads to: the look is
// taken again, so that the new file is not taken for one with no name of its own, which a save
// would write in place.
bool HasOwnName(const char* path, const std::string& end, struct stat* opened)
{
    for (int look = 0; look < 100; ++look)
    {
        struct stat named, now;
        if (lstat(end.c_str(), &named) != 0)
            return false;
        if (SameFile(named, *opened))
            return true;
        if (stat(path, &now) != 0 || SameFile(now, *opened) || !S_ISREG(now.st_mode))
            return false;
        *opened = now;
    }
    return false;
}

} // namespace

FILE* OpenForWriting(const char* path, const char* mode, Output** output)
{
    *output = nullptr;
    try
    {
        auto made = std::make_unique<Output>();
        Destination to;
        if (!Follow(path, &to))
        {
            errno = ELOOP;
            return nullptr;
        }
        FILE* stream = nullptr;
        struct stat opened;
        if (to.descriptor >= 0)
            stream = OpenDescriptor(to.descriptor, mode, true);
        else if (stat(path, &opened) != 0)
            // No file yet: a temporary file is renamed to the name. Any other failure (no permission on a folder)
            // is one that no program could open.
            stream = errno == ENOENT ? OpenTemporary(to.end, -1, mode, made.get()) : nullptr;
        else if (!S_ISREG(opened.st_mode) || !HasOwnName(path, to.end, &opened))
            // A device, a FIFO, a socket, or a file that has no name of its own to replace.
            stream = std::fopen(path, mode);
        else
        {
            // A file is replaced only where it could be written in place: as open decides.
            const int old = open(to.end.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (old >= 0)
            {
                stream = OpenTemporary(to.end, old, mode, made.get());
                const ReasonKept kept;
                close(old);
            }
        }
        if (stream != nullptr)
            *output = made.release();
        return stream;
    }
    catch (const std::bad_alloc&)
    {
        errno = ENOMEM;
        return nullptr;
    }
}

bool Commit(Output* output, FILE* stream)
{
    const std::unique_ptr<Output> owned(output);
    if (output->folder < 0)
        return std::fclose(stream) == 0;
    bool done = std::fflush(stream) == 0;
#if defined(__APPLE__)
    done = done && fsync(fileno(stream)) == 0;
#else
    // The data and the size it needs: enough for the file to survive a power cut once renamed.
    done = done && fdatasync(fileno(stream)) == 0;
#endif
    // An O_TMPFILE file has a name of its own from its link to the rename alone. Where this thread
    // is the program's only one, holding the ending signals back meanwhile leaves it no moment to be
    // left behind: one that comes arrives once the rename is done. Elsewhere, as while a named
    // temporary file is written, the signals remove it.
    std::optional<EndingSignalsHeld> held;
    if (done && output->temporary.empty())
    {
        if (OnlyThread())
            held.emplace();
        else
            output->ending.emplace();
        done = LinkUnnamed(fileno(stream), output);
    }
    done = std::fclose(stream) == 0 && done;
    done = done && renameat(output->folder, output->temporary.c_str(), output->folder, output->name.c_str()) == 0;
    if (!done)
    {
        const ReasonKept kept;
        // Perhaps because a signal's handler removed the temporary file meanwhile.
        StopIfEnding();
        RemoveTemporary(output);
    }
    else
        // Its own name went with the rename: a file that takes that name later is not this save's.
        ForgetPending(output->pending);
    return done;
}

bool Replaces(const Output* output) { return output->folder >= 0; }

bool Abandon(Output* output, FILE* stream)
{
    const std::unique_ptr<Output> owned(output);
    const bool closed = std::fclose(stream) == 0;
    if (output->folder >= 0)
        RemoveTemporary(output);
    return closed;
}

} // namespace filesystem
