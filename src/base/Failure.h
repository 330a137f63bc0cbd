// SPDX-License-Identifier: Zlib
// How a failure travels inside the toolkit. Every failure goes to Fail (base/Exit.h), whose fatal
// way prints its line and ends the program. Within a RecoverableScope, Fail throws a Failure
// instead, which the recoverable call that holds the scope catches and returns as its Error. So a
// fatal call and its recoverable twin run the same code; no Failure crosses the public face.
#pragma once

#include <zorv/Error.h>

#include <new>

// A failure on its way to the recoverable call.
struct Failure
{
    Error error;
};

// Held by a recoverable call while it runs: on this thread, a failure throws its Failure where it
// would end the program. Scopes nest.
class RecoverableScope
{
  public:
    RecoverableScope();
    ~RecoverableScope();
    RecoverableScope(const RecoverableScope&) = delete;
    RecoverableScope& operator=(const RecoverableScope&) = delete;

  private:
    bool previous;
};

// Whether a RecoverableScope is held on this thread.
bool FailuresThrow();

// The line "<prefix> <subject> : <message>" (prefix and its blank left out where prefix is empty),
// with the control characters of subject and message escaped, as every fatal line prints them:
// each byte below 0x20 and 0x7f as \n, \r, \t or \xHH (\x1b for ESC).
std::string FailureLine(const char* prefix, const char* subject, const char* message);

// The kind of failure that a line's message names: "Error while reading file" is kRead, "Wrong
// format" kFormat, and so on.
ErrorKind KindOf(const char* message);

// The Error of that line.
Error MakeError(ErrorKind kind, const char* prefix, const char* subject, const char* message, int reason = 0);

// Runs work, a recoverable call's body, in a RecoverableScope: the Error of a failure it meets, or
// none. Memory that runs out is "<prefix> <subject> : Out of memory".
template <typename Work> Error Recover(const char* prefix, const char* subject, Work work)
{
    const RecoverableScope scope;
    try
    {
        work();
        return Error();
    }
    catch (const Failure& failure)
    {
        return failure.error;
    }
    catch (const std::bad_alloc&)
    {
        return MakeError(ErrorKind::kMemory, prefix, subject, "Out of memory");
    }
}
