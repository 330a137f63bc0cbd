// SPDX-License-Identifier: Zlib
// Signals while files are written on POSIX systems: a file-size limit fails the write, and a signal
// or an exit that ends the program first removes the named temporary files of the saves.
//
// The design of the save layer:
// - A save writes a temporary file in its target's folder. It is unnamed (O_TMPFILE) where the
//   file system allows, and is given a name only at Commit, by linkat through /proc/self/fd, just
//   before the atomic rename. Elsewhere (FUSE, NFS, macOS) it has a name from the start.
// - While a temporary file may have a name, its save holds EndingSignalsHandled: a handler is
//   installed for each signal whose default action ends the program (the program's own handlers
//   and ignored signals stay), and an atexit hook is installed once. While it holds a NamingFile,
//   the saving thread records the name in the list of pending files (RecordPending) as soon as the
//   file has it. It forgets the name once the rename has taken it or the file is removed.
// - A handler may assume that the list only grows, that its entries are never freed, and that an
//   entry's name is whole while its flag `named` is set (release and acquire). It marks the program
//   as ending, waits until no thread holds a NamingFile, removes its own process's recorded files,
//   and raises the signal again with its default action. It calls async-signal-safe functions
//   alone. The atexit hook does the same but the raise: the saves of other threads stop where they
//   are, and those of the thread that called exit go on (a static object's destructor may save).
// - A forked child shares the list, not the files: an entry names the process that made it, and a
//   child removes none of its parent's. A child forgets the NamingFile of its parent's threads,
//   which it does not have (a pthread_atfork hook, installed once).
// - Threads: saves of different files may run on different threads at once. The counts of files
//   open for writing and of saves that may name a file, and the handlers that they install and
//   restore, are under one lock, which no handler takes. The list is lock-free, for the handlers:
//   an entry is claimed with an atomic exchange and joins the list with a compare-and-swap.
#include "io/FileSystemPosix.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace filesystem {

struct PendingFile
{
    PendingFile* next = nullptr; // fixed before the entry joins the list
    // Whether a signal removes name now: set after folder and name are written, cleared before they
    // change.
    std::atomic<bool> named{false};
    // The process that made it: one forked meanwhile shares the list, not the file.
    pid_t owner = -1;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
    std::atomic<bool> claimed{false}; // by a save, which gives it back when done
};

namespace {

std::atomic<PendingFile*> gPending{nullptr};
// Set by the handler as it begins, or by exit: a save on another thread then goes no further.
std::atomic<bool> gEnding{false};
// Whether this thread is the one that called exit, which goes on with its own saves (a hook or a
// static object's destructor may save): past the removal, as before it.
thread_local bool gExitingHere = false;
// How many threads hold a NamingFile: the handler removes the recorded files once none does.
std::atomic<int> gNamingFiles{0};

// The signals whose default action ends the program, with a core or without, but SIGXFSZ, which is
// ignored while a file is written. The real-time signals join them.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
    SIGSTKFLT, SIGPOLL, SIGPWR,
#endif
};

template <typename Action> void ForEachEndingSignal(Action action)
{
    for (int signal : kEndingSignals)
        action(signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        action(signal);
#endif
}

sigset_t EndingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    ForEachEndingSignal([&](int signal) { sigaddset(&ending, signal); });
    return ending;
}

// How many files are open for writing, and whether this service ignores SIGXFSZ while there are
// any; how many may have a named temporary file, and the ending signals that it handles while there
// are any. Under gActionsLock, which a forked child takes over from its parent's forking thread.
std::mutex gActionsLock;
int gWriting = 0;
bool gIgnoringSizeLimit = false;
int gNaming = 0;
sigset_t gHandled;

// Taken around a fork, so that no other thread holds it in the child.
void LockActionsAroundForks()
{
    static const bool installed =
        pthread_atfork([] { gActionsLock.lock(); }, [] { gActionsLock.unlock(); }, [] { gActionsLock.unlock(); }) == 0;
    (void)installed;
}

// Removes this process's named temporary files: in a handler, or as the program ends part-way through a
// save (another file's fatal line, a handler of the program's own that calls exit).
void RemovePending()
{
    // Another thread either sees the ending as it begins to name a file, and makes none, or is seen
    // naming one, which is recorded once it lets go.
    gEnding.store(true, std::memory_order_seq_cst);
    while (gNamingFiles.load(std::memory_order_seq_cst) != 0)
        poll(nullptr, 0, 1);
    const pid_t self = getpid();
    for (PendingFile* file = gPending.load(std::memory_order_acquire); file != nullptr; file = file->next)
        if (file->named.load(std::memory_order_acquire) && file->owner == self)
            unlinkat(file->folder, file->name, 0);
}

// At exit, the saves of other threads stop where they are: a file that one of them names after the
// removal would be left behind.
void RemovePendingAtExit()
{
    gExitingHere = true;
    RemovePending();
}

void RemovePendingAndEnd(int signal)
{
    RemovePending();
    // Then the signal's own action: it is held back while this runs, and ends the program after.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool ActionIs(int signal, void (*handler)(int))
{
    struct sigaction current;
    return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == handler;
}

void HandleEndingSignals()
{
    struct sigaction ours = {};
    ours.sa_handler = RemovePendingAndEnd;
    // No other ending signal interrupts the removal.
    ours.sa_mask = EndingSignals();
    ours.sa_flags = SA_RESTART;
    sigemptyset(&gHandled);
    ForEachEndingSignal([&](int signal) {
        if (ActionIs(signal, SIG_DFL) && sigaction(signal, &ours, nullptr) == 0)
            sigaddset(&gHandled, signal);
    });
}

// Puts back the default actions that HandleEndingSignals replaced, where the program has not set
// its own since.
void RestoreEndingSignals()
{
    ForEachEndingSignal([](int signal) {
        if (sigismember(&gHandled, signal) == 1 && ActionIs(signal, RemovePendingAndEnd))
            std::signal(signal, SIG_DFL);
    });
}

} // namespace

SizeLimitIgnored::SizeLimitIgnored()
{
    LockActionsAroundForks();
    const std::lock_guard<std::mutex> lock(gActionsLock);
    // Ignored, the limit makes the write fail with EFBIG, which the file service reports.
    if (gWriting++ == 0)
        gIgnoringSizeLimit = ActionIs(SIGXFSZ, SIG_DFL) && std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

SizeLimitIgnored::~SizeLimitIgnored()
{
    const ReasonKept kept;
    const std::lock_guard<std::mutex> lock(gActionsLock);
    if (--gWriting > 0)
        return;
    if (gIgnoringSizeLimit && ActionIs(SIGXFSZ, SIG_IGN))
        std::signal(SIGXFSZ, SIG_DFL);
    gIgnoringSizeLimit = false;
}

EndingSignalsHandled::EndingSignalsHandled()
{
    LockActionsAroundForks();
    const std::lock_guard<std::mutex> lock(gActionsLock);
    if (gNaming++ == 0)
        HandleEndingSignals();
}

EndingSignalsHandled::~EndingSignalsHandled()
{
    const ReasonKept kept;
    const std::lock_guard<std::mutex> lock(gActionsLock);
    if (--gNaming == 0)
        RestoreEndingSignals();
}

EndingSignalsHeld::EndingSignalsHeld()
{
    const sigset_t ending = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
}

EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

bool OnlyThread()
{
#ifdef __linux__
    // Linux counts a process's threads among the links of its folder of tasks, beside two of its
    // own. An emulator's threads count too (qemu-user's), which only costs the handlers.
    struct stat tasks;
    return stat("/proc/self/task", &tasks) == 0 && tasks.st_nlink == 3;
#else
    return false;
#endif
}

PendingFile* ClaimPending()
{
    static const bool removedAtExit = std::atexit(RemovePendingAtExit) == 0;
    (void)removedAtExit;
    for (PendingFile* file = gPending.load(std::memory_order_acquire); file != nullptr; file = file->next)
        if (!file->claimed.load(std::memory_order_relaxed) && !file->claimed.exchange(true, std::memory_order_acquire))
            return file;
    PendingFile* file = new PendingFile;
    file->claimed.store(true, std::memory_order_relaxed);
    file->next = gPending.load(std::memory_order_relaxed);
    while (!gPending.compare_exchange_weak(file->next, file, std::memory_order_release, std::memory_order_relaxed))
    {}
    return file;
}

NamingFile::NamingFile()
{
    // A process forked while another thread names a file has no such thread.
    static const bool forgottenInChildren = pthread_atfork(nullptr, nullptr, [] { gNamingFiles.store(0); }) == 0;
    (void)forgottenInChildren;
    gNamingFiles.fetch_add(1, std::memory_order_seq_cst);
    ending = gEnding.load(std::memory_order_seq_cst) && !gExitingHere;
}

NamingFile::~NamingFile() { gNamingFiles.fetch_sub(1, std::memory_order_release); }

void RecordPending(PendingFile* pending, int folder, const char* name)
{
    pending->owner = getpid();
    pending->folder = folder;
    std::strncpy(pending->name, name, sizeof pending->name - 1);
    pending->named.store(true, std::memory_order_release);
}

void StopIfEnding()
{
    if (!gEnding.load(std::memory_order_seq_cst) || gExitingHere)
        return;
    for (;;)
        pause();
}

void ForgetPending(PendingFile* pending) { pending->named.store(false, std::memory_order_release); }

void ReturnPending(PendingFile* pending)
{
    ForgetPending(pending);
    pending->claimed.store(false, std::memory_order_release);
}

} // namespace filesystem
