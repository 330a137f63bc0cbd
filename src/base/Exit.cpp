// SPDX-License-Identifier: Zlib
// The fatal line and the end of the program after it, or, within a RecoverableScope, the Failure
// thrown back to the recoverable call.
#include "base/Exit.h"

#include "base/Failure.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

#ifdef _WIN32
// A program started from Explorer has a console to itself, which closes when it ends: the line
// that says why would vanish at once. There it waits for a key first; in a command prompt's
// console, shared with the prompt, it does not.
void KeepTheLineInView()
{
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1)
        return;
    std::fflush(stdout);
    std::fputs("Press a key to close this window.\n", stderr);
    std::fflush(stderr);
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return;
    FlushConsoleInputBuffer(input);
    for (;;)
    {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0)
            break;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
    }
    CloseHandle(input);
}
#endif

// Whether a thread has claimed the end of the program, and whether it is this one.
std::atomic<bool> gEndClaimed{false};
thread_local bool gEndIsMine = false;

} // namespace

void ClaimTheEnd()
{
    // exit is not to be called twice, nor from two threads at once; and one failure's lines are
    // enough. A second failure on the thread that claimed the end (a hook that runs at exit) goes
    // on as the first did.
    if (gEndIsMine)
        return;
    if (gEndClaimed.exchange(true))
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    gEndIsMine = true;
}

void PrintFailure(const Error& error)
{
    std::clearerr(stdout);
    std::fprintf(stdout, "%s\n", error.line.c_str());
    // A line that standard output did not take is not lost: it goes where the reason goes.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        std::fprintf(stderr, "%s\n", error.line.c_str());
    if (error.reason != 0)
        std::fprintf(stderr, "%s : %s\n", error.subject.c_str(), error.Reason().c_str());
    if (!error.closing.empty())
    {
        std::clearerr(stdout);
        std::fprintf(stdout, "%s\n", error.closing.c_str());
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            std::fprintf(stderr, "%s\n", error.closing.c_str());
    }
}

void EndAfterFailure()
{
#ifdef _WIN32
    KeepTheLineInView();
#endif
    std::exit(1);
}

void Fail(const Error& error)
{
    if (FailuresThrow())
        throw Failure{error};
    ClaimTheEnd();
    PrintFailure(error);
    EndAfterFailure();
}

void Fail(const char* kind, const char* subject, const char* message, int reason)
{
    Fail(MakeError(ErrorKind::kNone, kind, subject, message, reason));
}
