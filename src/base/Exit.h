// SPDX-License-Identifier: Zlib
// The one way a failure ends the program: its line on standard output, then status 1.
#pragma once

// Prints "<kind> <subject> : <message>" as one line on standard output, kind and its blank left
// out where kind is empty, and ends the program with status 1. A failure on an open file closes
// it between the two (FailClosing, io/FileBuffer.h).
//
// Where the system gave a reason (an errno value, not 0), "<subject> : <reason>" follows on
// standard error, such as "No such file or directory": the line on standard output stays the
// same for every cause. Where standard output cannot take the line (closed, a full disk), it goes
// to standard error instead; the status is 1 either way.
//
// Control characters in subject and message are printed escaped, so that the line is one line and
// no escape sequence reaches a terminal: each byte below 0x20 and 0x7f as \n, \r, \t or \xHH (\x1b
// for ESC). Every other byte, backslashes and UTF-8 included, is printed as it is.
//
// On Windows, a program with a console of its own (started from Explorer) waits for a key before
// it ends, so that its line stays in view.
[[noreturn]] void Fail(const char* kind, const char* subject, const char* message, int reason = 0);

// Fail's two halves, for a caller that has a file to close between them.
void PrintFailure(const char* kind, const char* subject, const char* message, int reason = 0);
[[noreturn]] void EndAfterFailure();

#ifdef ZORV_FATAL_THROWS
// Fuzz builds turn the end of the program into this exception so that the fuzzer gets control
// back; everything printed before it is unchanged.
struct ProgramEnded
{
    int status;
};
#endif
