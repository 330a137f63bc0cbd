// SPDX-License-Identifier: Zlib
// What the image readers share: reads that stop where the file ends, the most pixels an image
// may have, and their one-line refusal.
#include "codecs/Codecs.h"
#include "codecs/Readers.h"

#include "io/FileBuffer.h"
#include <zorv/CTga.h>

#include <algorithm>
#include <cstdint>

namespace {

// Set once, before any image is read.
uint64_t gMostPixels = uint64_t(tga::kMaxSize) * tga::kMaxSize;

} // namespace

void LimitImagePixels(uint64_t pixels) { gMostPixels = pixels; }

bool TooLarge(uint64_t width, uint64_t height)
{
    return width > uint64_t(tga::kMaxSize) || height > uint64_t(tga::kMaxSize) || width * height > gMostPixels;
}

size_t ReadUpTo(FileHandle* file, void* buffer, size_t length)
{
    uint8_t* to = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length)
    {
        const int count = gFile.Peek(file, to + done, int(std::min<size_t>(length - done, 4096)));
        if (count == 0)
            break;
        gFile.Read(file, to + done, count);
        done += size_t(count);
    }
    return done;
}

void ReaderError(const char* kind, const char* message, FileHandle* file) { FailClosing(kind, message, file); }
