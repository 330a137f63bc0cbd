// SPDX-License-Identifier: Zlib
// The one way a failure ends the program: its line on standard output, then status 1.
#pragma once

#include <zorv/Error.h>

// Within a RecoverableScope (base/Failure.h), throws the error's Failure, for the recoverable call
// that holds it. Elsewhere, prints the error's line on standard output and ends the program with
// status 1. Where the system
// gave a reason, "<subject> : <reason>" follows on standard error, such as "No such file or
// directory": the line on standard output stays the same for every cause. A closing line, where
// the error has one, follows on standard output. Where standard output cannot take the lines
// (closed, a full disk), they go to standard error instead; the status is 1 either way. A failure
// on an open file closes it between the lines and the end (FailClosing, io/FileBuffer.h). Where
// threads fail at once, the first ends the program with its lines; the others print nothing.
//
// On Windows, a program with a console of its own (started from Explorer) waits for a key before
// it ends, so that its line stays in view.
[[noreturn]] void Fail(const Error& error);
// Fails with the line "<kind> <subject> : <message>" (base/Failure.h), kind and its blank left out
// where kind is empty.
[[noreturn]] void Fail(const char* kind, const char* subject, const char* message, int reason = 0);

// Fail's parts, for a caller that has a file to close between the line and the end. The first
// thread that fails claims the end of the program and goes on; one that fails meanwhile on another
// thread waits for that end, so that the program prints the one failure's lines alone.
void ClaimTheEnd();
void PrintFailure(const Error& error);
[[noreturn]] void EndAfterFailure();
