// SPDX-License-Identifier: Zlib
// The system services of the file service, for POSIX systems and for Windows.
#include "io/FileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <new>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#endif

namespace filesystem {

#ifdef _WIN32

namespace {

std::wstring Wide(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], length);
    wide.resize(size_t(length) - 1);
    return wide;
}

} // namespace

struct Replacement
{
    std::wstring temporary;
    std::wstring target;
};

int64_t RegularFileSize(FILE* stream)
{
    struct _stat64 info;
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return info.st_size;
}

int64_t Position(FILE* stream) { return _ftelli64(stream); }

FILE* Open(const char* path, const char* mode)
{
    const std::wstring wide = Wide(path);
    return wide.empty() ? nullptr : _wfopen(wide.c_str(), Wide(mode).c_str());
}

FILE* OpenForWriting(const char* path, const char* mode, Replacement** replacement)
{
    *replacement = nullptr;
    try
    {
        const std::wstring target = Wide(path);
        const std::wstring wideMode = Wide(mode);
        if (target.empty())
            return nullptr;
        // What the name opens for writing now, if anything: a device (NUL, CON) or a pipe is written
        // in place. A name that cannot be opened so (a read-only file, a folder) is refused.
        const HANDLE existing =
            CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing == INVALID_HANDLE_VALUE)
        {
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                return nullptr;
        }
        else
        {
            const DWORD type = GetFileType(existing);
            CloseHandle(existing);
            if (type != FILE_TYPE_DISK)
                return _wfopen(target.c_str(), wideMode.c_str());
            // The read-only attribute refuses writing even where the system would let it be.
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0)
                return nullptr;
        }
        const size_t slash = target.find_last_of(L"/\\:");
        std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
        // GetTempFileName makes the file, with a name of its own, in the folder given.
        wchar_t made[MAX_PATH];
        if (GetTempFileNameW(folder.c_str(), L"zrv", 0, made) == 0)
            return nullptr;
        FILE* stream = _wfopen(made, wideMode.c_str());
        if (stream == nullptr)
        {
            DeleteFileW(made);
            return nullptr;
        }
        *replacement = new Replacement{made, target};
        return stream;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool Finish(Replacement* replacement, FILE* stream)
{
    bool done = std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
    done = std::fclose(stream) == 0 && done;
    done = done && MoveFileExW(replacement->temporary.c_str(), replacement->target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!done)
        DeleteFileW(replacement->temporary.c_str());
    delete replacement;
    return done;
}

bool Abandon(Replacement* replacement, FILE* stream)
{
    const bool closed = std::fclose(stream) == 0;
    DeleteFileW(replacement->temporary.c_str());
    delete replacement;
    return closed;
}

namespace {

UINT gConsoleCodePage = 0;

void RestoreConsole() { SetConsoleOutputCP(gConsoleCodePage); }

} // namespace

void KeepStandardStreams()
{
    // Paths and lines are UTF-8: a console shows them so while the program runs.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR &&
        GetConsoleOutputCP() != CP_UTF8)
    {
        gConsoleCodePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsole);
    }
}

#else

struct Replacement
{
    int folder;       // the target's folder, open
    std::string name; // the target's name in it
    // The new file's name in the folder; empty while it has none (an unnamed temporary file).
    std::string temporary;
    int slot; // its place in the table of files that a signal removes; -1 for none
};

int64_t RegularFileSize(FILE* stream)
{
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

int64_t Position(FILE* stream) { return int64_t(ftello(stream)); }

FILE* Open(const char* path, const char* mode) { return std::fopen(path, mode); }

namespace {

// The most symbolic links followed in a row before the path counts as a loop, as Linux counts.
constexpr int kMaxLinks = 40;

// The new files that a signal removes: what a handler may read, written before it is marked used.
struct Pending
{
    volatile sig_atomic_t used;
    int folder;
    char name[NAME_MAX + 1];
};
constexpr int kPendingSlots = 16;
Pending gPending[kPendingSlots];
int gPendingCount = 0;

// The signals that end a program and leave a file beside its target, and whether this service
// handles each now.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
bool gHandling[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void RemovePendingAndEnd(int signal)
{
    for (Pending& pending : gPending)
        if (pending.used)
            unlinkat(pending.folder, pending.name, 0);
    // Then the signal's own action: it is blocked while this runs, and ends the program after.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A signal whose action is the default, which ends the program, removes the pending files
// first; one that the program handles or ignores is left to it.
void HandleEndingSignals(bool handle)
{
    for (size_t k = 0; k < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++k)
    {
        struct sigaction current;
        if (sigaction(kEndingSignals[k], nullptr, &current) != 0)
            continue;
        if (handle && !gHandling[k] && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
        {
            struct sigaction ours = {};
            ours.sa_handler = RemovePendingAndEnd;
            sigemptyset(&ours.sa_mask);
            ours.sa_flags = SA_RESTART;
            gHandling[k] = sigaction(kEndingSignals[k], &ours, nullptr) == 0;
        }
        else if (!handle && gHandling[k])
        {
            if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == RemovePendingAndEnd)
                std::signal(kEndingSignals[k], SIG_DFL);
            gHandling[k] = false;
        }
    }
}

// Holds the ending signals back while it lives: a file made beside its target and recorded as
// pending in its scope leaves no moment when a signal finds it made but not recorded. One that
// came meanwhile arrives once they are released, and then finds it recorded.
class EndingSignalsHeld
{
  public:
    EndingSignalsHeld()
    {
        sigset_t ending;
        sigemptyset(&ending);
        for (int signal : kEndingSignals)
            sigaddset(&ending, signal);
        pthread_sigmask(SIG_BLOCK, &ending, &previous);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous;
};

void AddPending(Replacement* replacement)
{
    for (int slot = 0; slot < kPendingSlots; ++slot)
    {
        Pending& pending = gPending[slot];
        if (pending.used)
            continue;
        pending.folder = replacement->folder;
        std::memcpy(pending.name, replacement->temporary.c_str(), replacement->temporary.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pending.used = 1;
        replacement->slot = slot;
        if (gPendingCount++ == 0)
            HandleEndingSignals(true);
        return;
    }
}

void RemovePending(Replacement* replacement)
{
    if (replacement->slot < 0)
        return;
    gPending[replacement->slot].used = 0;
    replacement->slot = -1;
    if (--gPendingCount == 0)
        HandleEndingSignals(false);
}

// The folder part of path, with its separator, and the name after it.
void Split(const std::string& path, std::string* folder, std::string* name)
{
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links at the end of path by name, as the system would: *end is the name at
// the end of them, whether or not a file is there. False for a loop.
bool FollowLinks(const std::string& path, std::string* end)
{
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops)
    {
        struct stat info;
        char to[PATH_MAX];
        const ssize_t length =
            lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode) ? readlink(current.c_str(), to, sizeof to) : -1;
        if (length <= 0 || size_t(length) >= sizeof to)
        {
            *end = current;
            return true;
        }
        std::string folder, name;
        Split(current, &folder, &name);
        current = to[0] == '/' ? std::string(to, size_t(length)) : folder + std::string(to, size_t(length));
    }
    return false;
}

// A name for a new file beside name that no file has yet, most likely: the name with a dot before
// and six letters after, or a short name where that would be too long for the folder.
std::string TemporaryName(const std::string& name)
{
    static unsigned long long counter = 0;
    unsigned long long seed = (++counter * 0x9E3779B97F4A7C15ull) ^ (unsigned long long)getpid() << 32 ^
                              (unsigned long long)std::time(nullptr) ^ (unsigned long long)(uintptr_t)&counter;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string letters;
    for (int k = 0; k < 6; ++k, seed /= 62)
        letters += kLetters[seed % 62];
    const std::string beside = "." + name + "." + letters;
    return beside.size() <= NAME_MAX ? beside : ".zorv." + letters;
}

// Gives the new file a name in the folder, for an unnamed temporary file through its descriptor's
// name in /proc.
bool LinkUnnamed(int fd, Replacement* replacement)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string temporary = TemporaryName(replacement->name);
        const EndingSignalsHeld held;
        if (linkat(AT_FDCWD, self.c_str(), replacement->folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            replacement->temporary = temporary;
            AddPending(replacement);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Whether unnamed temporary files can be given a name later: that goes through /proc.
bool CanLinkUnnamed()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Makes the new file in the folder of target, with the permissions old has (or a new file gets
// where old is null), and opens it with mode.
FILE* OpenBeside(const std::string& target, const struct stat* old, const char* mode, Replacement** replacement)
{
    auto made = std::make_unique<Replacement>();
    made->slot = -1;
    std::string folderPath;
    Split(target, &folderPath, &made->name);
    if (made->name.empty())
        return nullptr;
    made->folder = open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (made->folder < 0)
        return nullptr;
    // A file of the user's permissions at once where there is none; a private one that takes the
    // old file's, which may be narrower than the user's mask, before anything is written.
    const mode_t permissions = old == nullptr ? 0666 : 0600;
    int fd = -1;
    bool unnamed = false;
#ifdef O_TMPFILE
    // Unnamed until it is whole, so that not even a kill leaves it behind.
    if (CanLinkUnnamed())
    {
        fd = openat(made->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
        unnamed = fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL);
    }
#endif
    {
        const EndingSignalsHeld held;
        for (int attempt = 0; !unnamed && fd < 0 && attempt < 100; ++attempt)
        {
            made->temporary = TemporaryName(made->name);
            fd = openat(made->folder, made->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd >= 0 && !made->temporary.empty())
            AddPending(made.get());
    }
    if (fd < 0)
    {
        close(made->folder);
        return nullptr;
    }
    if (old != nullptr)
    {
        // Ownership is kept where this user may keep it; permissions always.
        (void)!fchown(fd, old->st_uid, old->st_gid);
        fchmod(fd, old->st_mode & 07777);
    }
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr)
    {
        close(fd);
        Abandon(made.release(), nullptr);
        return nullptr;
    }
    *replacement = made.release();
    return stream;
}

} // namespace

FILE* OpenForWriting(const char* path, const char* mode, Replacement** replacement)
{
    *replacement = nullptr;
    try
    {
        std::string end;
        if (!FollowLinks(path, &end))
            return nullptr;
        struct stat opened;
        if (stat(path, &opened) != 0)
            // No file yet: one is made in its place. Any other failure (a loop, no permission on
            // a folder) is one that no program could open.
            return errno == ENOENT ? OpenBeside(end, nullptr, mode, replacement) : nullptr;
        struct stat named;
        const bool hasName =
            lstat(end.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (!S_ISREG(opened.st_mode) || !hasName)
            return std::fopen(path, mode);
        // A file is replaced only where it could be written in place: as open decides.
        const int probe = open(end.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return nullptr;
        close(probe);
        return OpenBeside(end, &opened, mode, replacement);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

bool Finish(Replacement* replacement, FILE* stream)
{
    bool done = std::fflush(stream) == 0;
#if defined(__APPLE__)
    done = done && fsync(fileno(stream)) == 0;
#else
    // The data and the size it needs: enough for the file to survive a power cut once renamed.
    done = done && fdatasync(fileno(stream)) == 0;
#endif
    if (done && replacement->temporary.empty())
        done = LinkUnnamed(fileno(stream), replacement);
    done = std::fclose(stream) == 0 && done;
    done = done && renameat(replacement->folder, replacement->temporary.c_str(), replacement->folder,
                            replacement->name.c_str()) == 0;
    if (!done && !replacement->temporary.empty())
        unlinkat(replacement->folder, replacement->temporary.c_str(), 0);
    RemovePending(replacement);
    close(replacement->folder);
    delete replacement;
    return done;
}

bool Abandon(Replacement* replacement, FILE* stream)
{
    const bool closed = stream == nullptr || std::fclose(stream) == 0;
    if (!replacement->temporary.empty())
        unlinkat(replacement->folder, replacement->temporary.c_str(), 0);
    RemovePending(replacement);
    close(replacement->folder);
    delete replacement;
    return closed;
}

void KeepStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
        {
            // The lowest free number is this one.
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0 && null != fd)
                close(null);
        }
}

#endif

} // namespace filesystem
