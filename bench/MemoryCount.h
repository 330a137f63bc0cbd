// SPDX-License-Identifier: Zlib
// The heap bytes in use through operator new, and their peak since the last reset.
#pragma once

#include <cstddef>

size_t LiveBytes();
void ResetPeak();
// The peak since ResetPeak, less the bytes that were live at the start.
size_t PeakAboveStart(size_t start);
