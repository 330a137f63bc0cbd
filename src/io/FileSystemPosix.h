// SPDX-License-Identifier: Zlib
// What the POSIX file system's sources share. FileSystemPaths.cpp: where a path leads.
// FileSystemSignals.cpp, whose head has the save layer's design: the signals while files are
// written, and the list of named temporary files that a signal removes. FileSystemAttributes.cpp:
// what a temporary file takes of the old file it replaces.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace filesystem {

// Keeps errno, the reason of a failure, across the calls that clean up after it.
class ReasonKept
{
  public:
    ReasonKept() : saved(errno) {}
    ~ReasonKept() { errno = saved; }
    ReasonKept(const ReasonKept&) = delete;
    ReasonKept& operator=(const ReasonKept&) = delete;

  private:
    int saved;
};

bool SameFile(const struct stat& a, const struct stat& b);

// The folder part of path, with its separator, and the name after it.
void Split(const std::string& path, std::string* folder, std::string* name);

// Where a path leads: the name at the end of its symbolic links, followed by name as the system
// would, whether or not a file is there; or the descriptor that it names on the way.
struct Destination
{
    std::string end;
    int descriptor = -1;
};

// Follows path to where it leads; false for a loop of links. Throws bad_alloc.
bool Follow(const std::string& path, Destination* to);

// A stream on a copy of descriptor, which shares its position and its way of writing (appending,
// say); null where it is closed, a stand-in for a closed standard stream, or not open that way.
FILE* OpenDescriptor(int descriptor, const char* mode, bool writing);

// Held by every file open for writing: while one is held, a file-size limit fails a write instead of
// ending the program (SIGXFSZ is ignored where its action is the default). The first taken ignores
// it; the last let go restores the default.
class SizeLimitIgnored
{
  public:
    SizeLimitIgnored();
    ~SizeLimitIgnored();
    SizeLimitIgnored(const SizeLimitIgnored&) = delete;
    SizeLimitIgnored& operator=(const SizeLimitIgnored&) = delete;
};

// Held by a save while its temporary file may have a name: while one is held, every signal whose
// default action ends the program removes the pending temporary files before it does. A signal
// that the program handles or ignores is left to it. The first taken installs the handlers; the
// last let go restores the defaults.
class EndingSignalsHandled
{
  public:
    EndingSignalsHandled();
    ~EndingSignalsHandled();
    EndingSignalsHandled(const EndingSignalsHandled&) = delete;
    EndingSignalsHandled& operator=(const EndingSignalsHandled&) = delete;
};

// Holds the ending signals back in this thread while it lives: one that comes meanwhile arrives
// once they are released. Where this thread is the program's only one (OnlyThread), no signal can
// end the program meanwhile, at the cost of two calls where the handlers take two for each signal.
class EndingSignalsHeld
{
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous;
};

// Whether the calling thread is the program's only one, so that a signal sent to the program
// comes to it alone: no other thread can start while it runs this service's code. False where the
// system cannot tell.
bool OnlyThread();

// One entry of the list of named temporary files that a signal, or exit, removes. Entries are
// never freed, so a handler on any thread may walk the list at any moment; one given back is
// claimed again.
struct PendingFile;

// An entry for a save that may name its temporary file, from a list with no limit. Throws
// bad_alloc.
PendingFile* ClaimPending();

// Held while this thread gives a temporary file a name and records it. A handler of an ending
// signal on another thread waits until it is let go before it removes the recorded files, so that
// no file named meanwhile escapes it. The ending signals are blocked on this thread meanwhile, so
// that no handler waits here. Where a handler has begun already, Ending() is true: name no file.
class NamingFile
{
  public:
    NamingFile();
    ~NamingFile();
    NamingFile(const NamingFile&) = delete;
    NamingFile& operator=(const NamingFile&) = delete;
    bool Ending() const { return ending; }

  private:
    EndingSignalsHeld held;
    bool ending;
};

// Records the temporary file name in the open folder, named while a NamingFile is held: a signal
// removes it from now on.
void RecordPending(PendingFile* pending, int folder, const char* name);
// Where a handler of an ending signal has begun on another thread, it removes the recorded files:
// this waits for the signal to end the program. A save goes no further, and reports no failure that
// the removal caused. Returns at once otherwise.
void StopIfEnding();
// A signal no longer removes it: it was removed, or renamed over its target.
void ForgetPending(PendingFile* pending);
// The entry is free for another save.
void ReturnPending(PendingFile* pending);

// Gives the temporary file fd what the old file old carries, as was describes it: its owner and group,
// its extended attributes (POSIX ACLs among them, on Linux) and its mode. False where one of them
// cannot be kept: a user who may write another's file cannot give a file of theirs its owner.
bool Carry(int old, const struct stat& was, int fd);

} // namespace filesystem
