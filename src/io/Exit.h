// SPDX-License-Identifier: Zlib
// The single way out of the program after a fatal error line has been printed.
#pragma once

// Ends the process with the status; standard output is flushed on the way. On Windows, a program
// with a console of its own (started from Explorer) first waits for a key, so that its line stays
// in view.
[[noreturn]] void EndProgram(int status);

#ifdef ZORV_FATAL_THROWS
// Fuzz builds turn the exit into this exception so that the fuzzer gets control back;
// everything printed before it is unchanged.
struct ProgramEnded
{
    int status;
};
#endif
