// SPDX-License-Identifier: Zlib
// The command line of the tools, in the UTF-8 that the toolkit takes paths in.
#pragma once

#include <string>
#include <vector>

// argv[1] and on as UTF-8: on Windows from the wide characters of the command line, which the
// C runtime's argv would turn into the console's code page; elsewhere as the system gave them.
std::vector<std::string> Utf8Arguments(int argc, char* argv[]);
