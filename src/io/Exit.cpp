// SPDX-License-Identifier: Zlib
// Process exit after a fatal error, or a throw back to the fuzzer in fuzz builds.
#include "io/Exit.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>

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

} // namespace

void EndProgram(int status)
{
#ifdef ZORV_FATAL_THROWS
    std::fflush(stdout);
    throw ProgramEnded{status};
#else
#ifdef _WIN32
    KeepTheLineInView();
#endif
    std::exit(status);
#endif
}
