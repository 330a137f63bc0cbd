// SPDX-License-Identifier: Zlib
// Failures as values: their lines, escaped as every fatal line prints them, and the system's
// reason in words.
#include <zorv/Error.h>

#include "base/Failure.h"

#include <cstdio>
#include <cstring>

namespace {

// The text with each control character as its escape, so that a line stays one line and no
// escape sequence reaches a terminal. Every other byte, backslashes and UTF-8 included, stays.
void AppendEscaped(std::string& line, const char* text)
{
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; ++c)
    {
        switch (*c)
        {
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        default:
            if (*c < 0x20 || *c == 0x7f)
            {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", *c);
                line += escape;
            }
            else
                line += char(*c);
            break;
        }
    }
}

} // namespace

ErrorKind KindOf(const char* message)
{
    static const struct
    {
        const char* message;
        ErrorKind kind;
    } kKinds[] = {
        {"Error while opening file", ErrorKind::kOpen}, {"Error while closing file", ErrorKind::kClose},
        {"Error while seeking file", ErrorKind::kSeek}, {"Error while telling file", ErrorKind::kTell},
        {"Error while reading file", ErrorKind::kRead}, {"Error while writing file", ErrorKind::kWrite},
        {"Wrong format", ErrorKind::kFormat},           {"Wrong size", ErrorKind::kSize},
        {"Out of memory", ErrorKind::kMemory},
    };
    for (const auto& known : kKinds)
        if (std::strcmp(message, known.message) == 0)
            return known.kind;
    return ErrorKind::kFormat;
}

namespace {

// strerror_r comes in two forms: POSIX's returns 0 and fills the buffer; GNU's returns the text,
// which may lie elsewhere.
[[maybe_unused]] const char* ReasonText(int result, const char* buffer) { return result == 0 ? buffer : ""; }
[[maybe_unused]] const char* ReasonText(const char* result, const char*) { return result; }

} // namespace

std::string Error::Reason() const
{
    if (reason == 0)
        return std::string();
    // Not strerror, whose text some systems keep in one buffer for every thread.
    char text[256] = "";
#ifdef _WIN32
    return strerror_s(text, sizeof text, reason) == 0 ? text : "";
#else
    return ReasonText(strerror_r(reason, text, sizeof text), text);
#endif
}

std::string FailureLine(const char* prefix, const char* subject, const char* message)
{
    std::string line;
    if (prefix[0] != '\0')
        (line += prefix) += ' ';
    AppendEscaped(line, subject);
    line += " : ";
    AppendEscaped(line, message);
    return line;
}

Error MakeError(ErrorKind kind, const char* prefix, const char* subject, const char* message, int reason)
{
    Error error;
    error.kind = kind;
    error.line = FailureLine(prefix, subject, message);
    AppendEscaped(error.subject, subject);
    error.reason = reason;
    return error;
}

namespace {

// Whether a RecoverableScope is held on this thread: read on the way to a failure alone.
thread_local bool gFailuresThrow = false;

} // namespace

RecoverableScope::RecoverableScope() : previous(gFailuresThrow) { gFailuresThrow = true; }

RecoverableScope::~RecoverableScope() { gFailuresThrow = previous; }

bool FailuresThrow() { return gFailuresThrow; }
