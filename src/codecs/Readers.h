// SPDX-License-Identifier: Zlib
// The readers of PNG, JPEG and BMP, which LoadImageFile chooses among, and what they share: reads
// that stop where the file ends, and the one line with which a reader refuses a file.
#pragma once

#include "codecs/Codecs.h"

#include <zorv/CFile.h>

#include <cstddef>
#include <cstdint>

// The readers, each from an open file whose first bytes are its signature, not yet taken. The
// file stays open.
Image LoadPng(FileHandle* file);
// A JPEG may come at a smaller scale that still covers coverWidth x coverHeight, as scaling says
// (LoadImageFile).
Image LoadJpeg(FileHandle* file, int coverWidth, int coverHeight, Scaling* scaling);
Image LoadBmp(FileHandle* file);

// For the readers, whose libraries may not end the program themselves: up to length of the file's
// next bytes, fewer only where the file ends (none there), without a failure of the file service.
size_t ReadUpTo(FileHandle* file, void* buffer, size_t length);

// Whether an image of width x height is larger than a TGA holds (65535 on a side) or than
// LimitImagePixels allows: a reader refuses it with "Wrong size" before its pixels take memory.
bool TooLarge(uint64_t width, uint64_t height);

// Prints "<kind> <path> : <message>", closes the file and ends the program with status 1.
[[noreturn]] void ReaderError(const char* kind, const char* message, FileHandle* file);
