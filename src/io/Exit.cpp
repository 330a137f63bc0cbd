// SPDX-License-Identifier: Zlib
// Process exit after a fatal error, or a throw back to the fuzzer in fuzz builds.
#include "io/Exit.h"

#include <cstdio>
#include <cstdlib>

void EndProgram(int status)
{
#ifdef ZORV_FATAL_THROWS
    std::fflush(stdout);
    throw ProgramEnded{status};
#else
    std::exit(status);
#endif
}
