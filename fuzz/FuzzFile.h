// SPDX-License-Identifier: Zlib
// A file in memory for the fuzz targets: no disk, and a path the file service can open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces the memory file's content with size bytes of data.
void FillMemoryFile(const uint8_t* data, size_t size);
// A path that opens the memory file from its beginning, for reading, or for writing over what it
// holds (FillMemoryFile with no bytes empties it first).
const std::string& MemoryFilePath();
