// SPDX-License-Identifier: Zlib
// Helpers shared by the tests: fatal-line expectations, scratch files, FIFOs with a writer, and
// small TGA fixtures.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TgaFixture.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

// Fatal lines go to standard output; death tests see standard error. Route one to the other, and
// the child's standard error to where its standard output was.
void RouteStdoutToStderr();
// Both to what a death test sees: standard output's lines, then standard error's.
void RouteBothToStderr();

// Runs statement in a child process and expects exactly output on standard output and status 1.
#define EXPECT_FATAL(statement, output)                                                                                \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            RouteStdoutToStderr();                                                                                     \
            statement;                                                                                                 \
        },                                                                                                             \
        ::testing::ExitedWithCode(1), ::testing::Eq(std::string(output)))

// The same, with what the child prints on standard error after its line: the reason of a failure
// that the system gave one, "<path> : <reason>\n".
#define EXPECT_FATAL_WITH_REASON(statement, output, reason)                                                            \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            RouteBothToStderr();                                                                                       \
            statement;                                                                                                 \
        },                                                                                                             \
        ::testing::ExitedWithCode(1), ::testing::Eq(std::string(output) + std::string(reason)))

// A name as users' files may have it, and as every fatal line prints it: each control character
// escaped, so that the line stays one line and no escape sequence reaches the terminal; every other
// byte, backslashes and UTF-8 included, as it is.
struct PrintedName
{
    std::string name;
    std::string printed;
    // Whether a file can have the name on every system: Windows takes no control character in a
    // name, and a backslash there separates folders.
    bool everywhere;
};
const std::vector<PrintedName>& PrintedNames();
// A path that ends in name, as a line prints it.
std::string AsPrinted(const std::string& path, const PrintedName& name);

// This run's scratch folder, with its separator: removed with all it holds when the run ends.
std::string ScratchFolder();
// A fresh path in this run's scratch folder, named after the test; nothing exists there yet.
std::string ScratchPath(const std::string& name);
// Writes bytes to a fresh scratch file and returns its path.
std::string WriteScratch(const std::string& name, const Bytes& bytes);
Bytes ReadWhole(const std::string& path);
// Writes bytes to path through the file service, in pieces of every kind, and closes it.
void SaveInPieces(const std::string& path, const Bytes& bytes);
// size bytes with no short period, different for each seed.
Bytes Pattern(size_t size, uint8_t seed);
// Caps the address space at what it maps now and extra bytes more, for a death test's child.
// False where the cap cannot be set: under the sanitizers, which need the address space for their
// shadow memory, and on Windows.
bool LimitMemoryTo(size_t extra);

#ifndef _WIN32
// What a save left beside path in its folder: names of a dot, path's name and a dot, or the short
// ".zorv." for long names.
std::vector<std::string> LeftBeside(const std::string& path);
// Files may grow no larger than bytes from now on; a write beyond fails instead of raising a
// signal. For a death test's child.
void LimitFileSize(unsigned long bytes);
// A folder on a file system without unnamed temporary files (FUSE, here bindfs, as NFS or vfat
// are), where a save's new file has a name beside its target while it is written: mounted at the
// first call, in the process that runs the tests, and unmounted when they end. Empty where this
// machine cannot mount one, and *why says so.
std::string NamedTemporaryFolder(std::string* why);
// A folder where the tests save, with its separator, and whether a save's new file has a name
// there while it is written.
struct SaveFolder
{
    std::string path;
    bool named;
};
// This run's scratch folder, and NamedTemporaryFolder where this machine can mount it (a line says
// why where it cannot).
std::vector<SaveFolder> SaveFolders();

// A FIFO made at path, and a child process that writes bytes into it once a reader opens it, then
// ends; a reader that stops early ends it too. On destruction, the child is ended where it still
// runs (no reader came, or one read only part) and waited for.
class CFifoWriter
{
  public:
    CFifoWriter(const std::string& path, const Bytes& bytes);
    CFifoWriter(const CFifoWriter&) = delete;
    CFifoWriter& operator=(const CFifoWriter&) = delete;
    ~CFifoWriter();

  private:
    std::string path;
    int writer; // the child's process id
};
#endif
