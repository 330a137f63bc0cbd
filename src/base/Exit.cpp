// SPDX-License-Identifier: Zlib
// The fatal line and the end of the program after it, or a throw back to the fuzzer in fuzz
// builds.
#include "base/Exit.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The text with each control character as its escape; the runs between them in one write each.
void PrintEscaped(const char* text, FILE* out)
{
    for (const char* run = text;;)
    {
        const char* control = run;
        while (*control != '\0' && static_cast<unsigned char>(*control) >= 0x20 && *control != 0x7f)
            ++control;
        std::fwrite(run, 1, size_t(control - run), out);
        switch (*control)
        {
        case '\0':
            return;
        case '\n':
            std::fputs("\\n", out);
            break;
        case '\r':
            std::fputs("\\r", out);
            break;
        case '\t':
            std::fputs("\\t", out);
            break;
        default:
            std::fprintf(out, "\\x%02x", static_cast<unsigned char>(*control));
            break;
        }
        run = control + 1;
    }
}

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

void PrintLine(FILE* out, const char* kind, const char* subject, const char* message)
{
    if (kind[0] != '\0')
        std::fprintf(out, "%s ", kind);
    PrintEscaped(subject, out);
    std::fputs(" : ", out);
    PrintEscaped(message, out);
    std::fputc('\n', out);
}

} // namespace

void PrintFailure(const char* kind, const char* subject, const char* message, int reason)
{
    std::clearerr(stdout);
    PrintLine(stdout, kind, subject, message);
    // A line that standard output did not take is not lost: it goes where the reason goes.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        PrintLine(stderr, kind, subject, message);
    if (reason != 0)
        PrintLine(stderr, "", subject, std::strerror(reason));
}

void EndAfterFailure()
{
#ifdef ZORV_FATAL_THROWS
    std::fflush(stdout);
    throw ProgramEnded{1};
#else
#ifdef _WIN32
    KeepTheLineInView();
#endif
    std::exit(1);
#endif
}

void Fail(const char* kind, const char* subject, const char* message, int reason)
{
    PrintFailure(kind, subject, message, reason);
    EndAfterFailure();
}
