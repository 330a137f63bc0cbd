// SPDX-License-Identifier: Zlib
// The decoders of PNG, JPEG and BMP, which CCodecs chooses among, and what they share: reads that
// stop where the file ends, the limits of a load, and the one line with which a decoder refuses a
// file.
#pragma once

#include <zorv/CCodecs.h>
#include <zorv/CFile.h>

#include <cstddef>
#include <cstdint>

// The decoders, each from an open file whose first bytes are its signature, not yet taken. The
// file stays open. Each fails through ReaderError and the file service, which throw within a
// RecoverableScope (base/Failure.h); std::bad_alloc may leave them too.
Image LoadPng(FileHandle* file, const LoadLimits& limits);
// A JPEG may be decoded at a smaller scale that still covers coverWidth x coverHeight, as scaling
// says (LoadOptions).
Image LoadJpeg(FileHandle* file, const LoadLimits& limits, int coverWidth, int coverHeight, Scaling* scaling);
Image LoadBmp(FileHandle* file, const LoadLimits& limits);

// For the decoders, whose libraries may not be left but by their own way back: up to length of
// the file's next bytes, fewer only where the file ends (none there). It never fails, on a file
// opened for reading.
size_t ReadUpTo(FileHandle* file, void* buffer, size_t length);

// Whether an image of width x height is larger than a TGA holds (65535 on a side), than the
// load's limit or, where it has none, than CCodecs::LimitPixels allows: a decoder refuses it with
// "Wrong size" before its pixels take memory.
bool TooLarge(uint64_t width, uint64_t height, const LoadLimits& limits);

// Prints "<kind> <path> : <message>", closes the file and ends the program with status 1; within
// a RecoverableScope, throws the Failure.
[[noreturn]] void ReaderError(const char* kind, const char* message, FileHandle* file);
