// SPDX-License-Identifier: Zlib
// The decoders of PNG, JPEG and BMP, and of WebP, GIF, HEIC and AVIF where their libraries are
// built in, which CCodecs chooses among, and what they share: reads that stop where the file ends,
// the file's bytes held in memory for a library that wants them there, the limits of a load, and
// the one line with which a decoder refuses a file.
#pragma once

#include "base/Memory.h"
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
// The first frame of a WebP or a GIF, on its canvas, with its transparency; a WebP turned upright
// as its EXIF chunk says.
Image LoadWebp(FileHandle* file, const LoadLimits& limits);
Image LoadGif(FileHandle* file, const LoadLimits& limits);
// The primary image of a HEIF file, HEVC (kind "HEIC"), AV1 ("AVIF") or another codec that libheif
// decodes ("HEIF"), turned as its irot and imir boxes say; kind names it in the lines.
Image LoadHeif(FileHandle* file, const LoadLimits& limits, const char* kind);

// For the decoders, whose libraries may not be left but by their own way back: up to length of
// the file's next bytes, fewer only where the file ends (none there). It never fails, on a file
// opened for reading.
size_t ReadUpTo(FileHandle* file, void* buffer, size_t length);

// Whether an image of width x height is larger than a TGA holds (65535 on a side), than the
// load's limit or, where it has none, than CCodecs::LimitPixels allows: a decoder refuses it with
// "Wrong size" before its pixels take memory.
bool TooLarge(uint64_t width, uint64_t height, const LoadLimits& limits);

// Whether an image of pixels is more than the bytes of its file can stand for: past the first
// kFreePixels, at most kPixelsPerByte a byte. WebP, GIF and HEIF can make a picture of any size out
// of a few bytes (a lossless WebP of one colour costs no bit a pixel, a GIF's canvas past its
// first frame none at all): such a one is refused with "Wrong size" before it takes memory or time.
constexpr uint64_t kFreePixels = uint64_t(1) << 24;
constexpr uint64_t kPixelsPerByte = 1024;
bool MoreThanBytesHold(uint64_t pixels, uint64_t bytes);

// Whether the image and what its decoder keeps beside it, bytesPerPixel for each of its pixels,
// take more than the load's limit of bytes allows: a decoder refuses it with "Out of memory"
// before they take memory.
bool BeyondByteLimit(uint64_t pixels, uint64_t bytesPerPixel, const LoadLimits& limits);

// The bytes of a file from its position on, read into memory as a decoder asks for them, for the
// libraries that parse a file where it lies (libwebp's demuxer, libheif). Memory follows the
// bytes read. Throws std::bad_alloc where memory runs out.
class CHeldBytes
{
  public:
    explicit CHeldBytes(FileHandle* file) : file(file) {}
    // Reads up to more bytes behind those held, fewer where the file ends; returns how many came.
    size_t ReadMore(size_t more);
    // Reads the rest of the file.
    void ReadAll();
    const uint8_t* Data() const { return static_cast<const uint8_t*>(region.Data()); }
    size_t Size() const { return size; }
    // Whether the file has ended: a read gave fewer bytes than asked.
    bool Ended() const { return ended; }

  private:
    FileHandle* file;
    memory::CRegion region;
    size_t size = 0;
    bool ended = false;
};

// Prints "<kind> <path> : <message>", closes the file and ends the program with status 1; within
// a RecoverableScope, throws the Failure.
[[noreturn]] void ReaderError(const char* kind, const char* message, FileHandle* file);
