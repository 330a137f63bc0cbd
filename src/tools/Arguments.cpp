// SPDX-License-Identifier: Zlib
// The tools' arguments in UTF-8.
#include "tools/Arguments.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

int Printed(const char* tool)
{
    // The flush brings out errors in text still buffered; ferror catches an earlier failed write,
    // which a later successful flush would not show.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output\n", tool);
    return 1;
}

std::vector<std::string> Utf8Arguments(int argc, char* argv[])
{
    std::vector<std::string> arguments;
#ifdef _WIN32
    (void)argv;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i)
    {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // The count includes the terminator, so "é" gives 3 and the resize below leaves 2; a
        // failed conversion leaves an empty argument.
        std::string utf8(size_t(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &utf8[0], bytes, nullptr, nullptr);
        utf8.resize(utf8.size() - 1);
        arguments.push_back(utf8);
    }
    LocalFree(wide);
    // On Windows this guards the loop after the #endif, falling back to argv when the split
    // failed; elsewhere the loop runs unconditionally.
    if (wide == nullptr)
#endif
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
    return arguments;
}
