// SPDX-License-Identifier: Zlib
// What the tools share: their command line in the UTF-8 that the toolkit takes paths in, and the
// check of what they print.
#pragma once

#include <string>
#include <vector>

// Whether what the tool printed on standard output got there: 0 if so, else 1 with a line on
// standard error naming the tool. A text that is lost (a full disk, a closed descriptor) fails.
int Printed(const char* tool);

// argv[1] and on as UTF-8: on Windows from the wide characters of the command line, which the
// C runtime's argv would turn into the console's code page; elsewhere as the system gave them.
std::vector<std::string> Utf8Arguments(int argc, char* argv[]);
