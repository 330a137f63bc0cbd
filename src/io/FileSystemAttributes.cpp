// SPDX-License-Identifier: Zlib
// What a temporary file takes of the old file it replaces on POSIX systems: owner and group,
// extended attributes (with the POSIX ACLs that Linux keeps among them) and mode. Where one of them
// cannot be kept, the save is refused.
#include "io/FileSystemPosix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif

namespace filesystem {

namespace {

#if defined(__linux__) || defined(__APPLE__)

// The system's calls on extended attributes, which macOS gives a position and options.
#ifdef __APPLE__
// FIXME: macOS keeps ACLs apart from the extended attributes (acl_get_fd_np): they are not carried.
ssize_t ListNames(int fd, char* names, size_t size) { return flistxattr(fd, names, size, 0); }
ssize_t GetValue(int fd, const char* name, char* value, size_t size) { return fgetxattr(fd, name, value, size, 0, 0); }
int SetValue(int fd, const char* name, const std::string& value)
{
    return fsetxattr(fd, name, value.data(), value.size(), 0, 0);
}
int RemoveName(int fd, const char* name) { return fremovexattr(fd, name, 0); }
#else
ssize_t ListNames(int fd, char* names, size_t size) { return flistxattr(fd, names, size); }
ssize_t GetValue(int fd, const char* name, char* value, size_t size) { return fgetxattr(fd, name, value, size); }
int SetValue(int fd, const char* name, const std::string& value)
{
    return fsetxattr(fd, name, value.data(), value.size(), 0);
}
int RemoveName(int fd, const char* name) { return fremovexattr(fd, name); }
#endif

// Fills text with what read(buffer, size) gives, asking again where it grew between asking for its
// size and reading it. False where read fails.
template <typename Read> bool ReadWhole(Read read, std::string* text)
{
    for (;;)
    {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        text->resize(size_t(size));
        const ssize_t got = read(&(*text)[0], text->size());
        if (got >= 0)
        {
            text->resize(size_t(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// The names of fd's extended attributes, each ended by a zero byte. A file system that has none
// lists none.
bool Names(int fd, std::string* names)
{
    if (ReadWhole([&](char* into, size_t size) { return ListNames(fd, into, size); }, names))
        return true;
    names->clear();
    return errno == ENOTSUP;
}

bool Value(int fd, const char* name, std::string* value)
{
    return ReadWhole([&](char* into, size_t size) { return GetValue(fd, name, into, size); }, value);
}

bool Listed(const std::string& names, const char* wanted)
{
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
        if (std::strcmp(names.c_str() + at, wanted) == 0)
            return true;
    return false;
}

bool CopyAttributes(int old, int fd)
{
    std::string had, has, value, now;
    if (!Names(old, &had) || !Names(fd, &has))
        return false;
    // What the temporary file was given that the old one has not: an ACL from the folder's default.
    for (size_t at = 0; at < has.size(); at += std::strlen(has.c_str() + at) + 1)
        if (!Listed(had, has.c_str() + at) && RemoveName(fd, has.c_str() + at) != 0)
            return false;
    for (size_t at = 0; at < had.size(); at += std::strlen(had.c_str() + at) + 1)
    {
        const char* name = had.c_str() + at;
        if (!Value(old, name, &value))
            return false;
        // One that the user may not set is kept where the system gave the temporary file the same (a
        // security label).
        if (SetValue(fd, name, value) != 0 && !(Value(fd, name, &now) && now == value))
            return false;
    }
    return true;
}

#else

// FIXME: other systems keep extended attributes and ACLs by calls of their own (extattr_get_fd,
// acl_get_fd); a temporary file there has only what its folder gives it.
bool CopyAttributes(int, int) { return true; }

#endif

} // namespace

bool Carry(int old, const struct stat& was, int fd)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    // Owner and group first: a change of owner clears set-ID bits and file capabilities, which what
    // follows gives back.
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && fchown(fd, was.st_uid, was.st_gid) != 0)
        return false;
    // The mode after the ACL: it sets the ACL's mask as the old file's group bits show it.
    if (!CopyAttributes(old, fd) || fchmod(fd, was.st_mode & 07777) != 0 || fstat(fd, &now) != 0)
        return false;
    // The system may drop a set-group-ID bit silently.
    return now.st_uid == was.st_uid && now.st_gid == was.st_gid && (now.st_mode & 07777) == (was.st_mode & 07777);
}

} // namespace filesystem
