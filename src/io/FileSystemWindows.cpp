// SPDX-License-Identifier: Zlib
// The file service's system calls on Windows: paths in UTF-8 through the wide-character API, long
// ones in the \\?\ form. A save writes a temporary file in the target's folder, marked for deletion
// until whole; ReplaceFileW then puts it in the place of the file at the end of the links.
#include "io/FileSystem.h"
#include "io/TemporaryName.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace filesystem {

struct Output
{
    std::wstring target;    // the name that the temporary file takes
    std::wstring temporary; // the temporary file's; empty for a file written in place
    bool replacing = false; // whether a file was there, which the temporary one replaces
    bool marked = false;    // whether the temporary file is marked for deletion when its handle closes
};

namespace {

// errno for what GetLastError says of the call of Windows that just failed, as the C runtime maps
// the failures of its own calls, so that the line's reason reads as it does elsewhere.
void ReasonFromLastError()
{
    switch (GetLastError())
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        errno = EACCES;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    default:
        errno = EIO;
        break;
    }
}

// Removes the file, keeping errno, the reason of the failure that removes it.
void DeleteKeepingReason(const std::wstring& path)
{
    const int saved = errno;
    DeleteFileW(path.c_str());
    errno = saved;
}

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

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

// What call(buffer, size) writes, for the calls that give the size they need, terminator included,
// when the buffer is too small (GetFullPathNameW, GetFinalPathNameByHandleW). Empty where it fails.
template <typename Call> std::wstring Grown(Call call)
{
    std::wstring text(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = call(&text[0], DWORD(text.size()));
        if (length == 0)
            return std::wstring();
        if (length < text.size())
        {
            text.resize(length);
            return text;
        }
        text.resize(size_t(length) + 1);
    }
}

// path as the system takes it at any length: as given where its full form is short, and whole in
// the \\?\ form, up to 32767 characters, where it is not. A device's name stays as it is.
std::wstring Reachable(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
        return path;
    const std::wstring full =
        Grown([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
    if (full.size() < MAX_PATH || StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\"))
        return path;
    return StartsWith(full, L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// A name for the temporary file of the save to target, in its folder: a name there takes up to 255
// characters.
std::wstring TemporaryBeside(const std::wstring& target)
{
    const size_t slash = target.find_last_of(L"/\\:");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    const uint64_t entropy = uint64_t(GetCurrentProcessId()) << 32 ^ GetTickCount64();
    return folder + TemporaryName(name, 255, entropy);
}

// Marks the file under handle for deletion when it closes, or keeps it.
bool MarkForDeletion(HANDLE handle, bool deleted)
{
    FILE_DISPOSITION_INFO disposition = {BOOLEAN(deleted)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Makes the temporary file in target's folder and opens it with mode.
FILE* OpenTemporary(const wchar_t* mode, Output* made)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt)
    {
        made->temporary = Reachable(TemporaryBeside(made->target));
        file = CreateFileW(made->temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        ReasonFromLastError();
        return nullptr;
    }
    // Until it replaces the target: then not even a kill leaves it behind. Only a kill between
    // the two calls does; a file made with FILE_FLAG_DELETE_ON_CLOSE instead could not be kept.
    made->marked = MarkForDeletion(file, true);
    const int fd = _open_osfhandle(intptr_t(file), _O_WRONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    FILE* stream = fd < 0 ? nullptr : _wfdopen(fd, mode);
    if (stream == nullptr && fd >= 0)
    {
        const int saved = errno;
        _close(fd);
        errno = saved;
    }
    if (stream == nullptr)
        DeleteKeepingReason(made->temporary);
    return stream;
}

} // namespace

int64_t RegularFileSize(FILE* stream)
{
    struct _stat64 info;
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return info.st_size;
}

int64_t Position(FILE* stream) { return _ftelli64(stream); }

bool SeekTo(FILE* stream, int64_t position) { return _fseeki64(stream, position, SEEK_SET) == 0; }

FILE* Open(const char* path, const char* mode)
{
    try
    {
        const std::wstring wide = Wide(path);
        if (wide.empty())
        {
            errno = ENOENT;
            return nullptr;
        }
        return _wfopen(Reachable(wide).c_str(), Wide(mode).c_str());
    }
    catch (const std::bad_alloc&)
    {
        errno = ENOMEM;
        return nullptr;
    }
}

FILE* OpenForWriting(const char* path, const char* mode, Output** output)
{
    *output = nullptr;
    try
    {
        auto made = std::make_unique<Output>();
        const std::wstring given = Reachable(Wide(path));
        const std::wstring wideMode = Wide(mode);
        if (given.empty())
        {
            errno = ENOENT;
            return nullptr;
        }
        // What the name opens for writing now, if anything: a device (NUL, CON) or a pipe is written
        // in place. A name that cannot be opened so (a read-only file, a folder) is refused.
        const HANDLE existing =
            CreateFileW(given.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        FILE* stream = nullptr;
        if (existing == INVALID_HANDLE_VALUE)
        {
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
            {
                ReasonFromLastError();
                return nullptr;
            }
            made->target = given;
            stream = OpenTemporary(wideMode.c_str(), made.get());
        }
        else if (GetFileType(existing) != FILE_TYPE_DISK)
        {
            CloseHandle(existing);
            stream = _wfopen(given.c_str(), wideMode.c_str());
        }
        else
        {
            // The file at the end of the name's symbolic links is the one replaced: the links stay.
            // Where the system cannot say which that is (wine, for a long one), the name itself.
            made->target = Grown([&](wchar_t* buffer, DWORD size) {
                return GetFinalPathNameByHandleW(existing, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            });
            if (made->target.empty())
                made->target = given;
            BY_HANDLE_FILE_INFORMATION information;
            // The read-only attribute refuses writing even where the system would let it be.
            const bool writable = GetFileInformationByHandle(existing, &information) != 0 &&
                                  (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
            CloseHandle(existing);
            made->replacing = true;
            if (writable)
                stream = OpenTemporary(wideMode.c_str(), made.get());
            else
                errno = EACCES;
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
    if (output->temporary.empty())
        return std::fclose(stream) == 0;
    bool done = std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
    // Kept from now on, or the handle's close would remove it.
    if (done && output->marked && !MarkForDeletion(HANDLE(_get_osfhandle(_fileno(stream))), false))
    {
        ReasonFromLastError();
        done = false;
    }
    done = std::fclose(stream) == 0 && done;
    if (!done)
    {
        DeleteKeepingReason(output->temporary);
        return false;
    }
    // ReplaceFileW gives the temporary file what the old one carries: its attributes, its security, its
    // other streams.
    if (output->replacing)
        done = ReplaceFileW(output->target.c_str(), output->temporary.c_str(), nullptr, 0, nullptr, nullptr) != 0;
    else
        done = MoveFileExW(output->temporary.c_str(), output->target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!done)
    {
        ReasonFromLastError();
        DeleteKeepingReason(output->temporary);
    }
    return done;
}

bool Replaces(const Output* output) { return !output->temporary.empty(); }

bool Abandon(Output* output, FILE* stream)
{
    const std::unique_ptr<Output> owned(output);
    const bool closed = std::fclose(stream) == 0;
    if (!output->temporary.empty())
        DeleteFileW(output->temporary.c_str());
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

} // namespace filesystem
