// SPDX-License-Identifier: Zlib
// What the POSIX file system's sources share: the signals' handling while files are written and
// the list of named new files that a signal removes (FileSystemSignals.cpp), and what a new file
// takes of the old one it replaces (FileSystemAttributes.cpp).
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <csignal>

namespace filesystem {

// Held by every file open for writing. While one is held, a file-size limit fails a write (SIGXFSZ
// is ignored where its action is the default), and every signal whose default action ends the
// program removes the pending new files before it does. A signal that the program handles or
// ignores is left to it. The first taken installs that; the last let go restores the defaults.
class WritingSignals
{
  public:
    WritingSignals();
    ~WritingSignals();
    WritingSignals(const WritingSignals&) = delete;
    WritingSignals& operator=(const WritingSignals&) = delete;
};

// One entry of the list of named new files that a signal, or exit, removes. Entries are never
// freed, so a handler on any thread may walk the list at any moment; one that is forgotten is
// claimed again.
struct PendingFile;

// An entry for a save that may name a new file, from a list with no limit. Throws bad_alloc.
PendingFile* ClaimPending();
// Records the named new file name in the open folder: a signal removes it from now on. Recorded
// before the file is made under that name, so that a signal on any thread finds it recorded from
// the moment it exists; forgotten again where it could not be made.
void RecordPending(PendingFile* pending, int folder, const char* name);
// A signal no longer removes it: it was removed, or took the target's name.
void ForgetPending(PendingFile* pending);
// The entry is free for another save.
void ReturnPending(PendingFile* pending);

// Gives the new file fd what the old file old carries, as was describes it: its owner and group,
// its extended attributes (POSIX ACLs among them, on Linux) and its mode. False where one of them
// cannot be kept: a user who may write another's file cannot give a new file its owner.
bool Carry(int old, const struct stat& was, int fd);

} // namespace filesystem
