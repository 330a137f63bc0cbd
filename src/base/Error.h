// SPDX-License-Identifier: Zlib
/// @file
/// What a recoverable call returns: no error where it succeeded, else what went wrong, with the
/// line that its fatal twin prints. Example: viewer.cpp shows each failure in its title bar and
/// goes on with the next image.
#pragma once

#include <string>

/// The kinds of failure, for a program that acts on them.
enum class ErrorKind
{
    kNone,   ///< No failure.
    kOpen,   ///< "Error while opening file": missing, a folder, no permission, a mode not served.
    kClose,  ///< "Error while closing file": what was written did not reach the file.
    kSeek,   ///< "Error while seeking file".
    kTell,   ///< "Error while telling file".
    kRead,   ///< "Error while reading file": the file ended early, or the system failed.
    kWrite,  ///< "Error while writing file": a full disk, a file-size limit, a closed pipe.
    kFormat, ///< "Wrong format": the file breaks its format's rules.
    kSize,   ///< "Wrong size": more pixels than the format or the limits allow.
    kMemory, ///< "Out of memory": more than memory holds, or than the limits allow.
};

/// A failure, or none: true where there is one. The recoverable calls return one, and throw
/// nothing, so that a program built without exceptions can use them.
///
///     Image image;
///     if (const Error error = gTga.TryLoad("photo.tga", &image))
///         std::fprintf(stderr, "%s\n", error.line.c_str());
struct Error
{
    /// What went wrong.
    ErrorKind kind = ErrorKind::kNone;
    /// The line that the call's fatal twin prints on standard output, without its line end:
    /// "TGA photo.tga : Wrong format". Control characters in a path are escaped (`\n`, `\x1b`), so it
    /// is one line of text, for a title bar too.
    std::string line;
    /// What the line names, escaped as in the line: the file's path, or the name a load from memory
    /// was given.
    std::string subject;
    /// The system's reason, an errno value such as ENOENT, or 0 where there is none (a file that
    /// just ended, a wrong format).
    int reason = 0;
    /// Where closing the file after the failure failed too, its line ("photo.tga : Error while
    /// closing file"), which the fatal twin prints second; empty otherwise.
    std::string closing;

    /// Whether there is a failure.
    explicit operator bool() const { return kind != ErrorKind::kNone; }
    /// The system's reason in words, as strerror gives them ("No such file or directory"); empty
    /// where there is none. Safe on any thread.
    std::string Reason() const;
};
