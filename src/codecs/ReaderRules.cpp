// SPDX-License-Identifier: Zlib
// What the decoders share: reads that stop where the file ends, bytes held in memory, the most
// pixels an image may have, and their one-line refusal.
#include "codecs/Readers.h"

#include "io/FileBuffer.h"
#include <zorv/CTga.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// Set before any image is read; loads on any thread read it.
std::atomic<uint64_t> gMostPixels{uint64_t(tga::kMaxSize) * tga::kMaxSize};

} // namespace

void CCodecs::LimitPixels(uint64_t pixels) { gMostPixels.store(pixels, std::memory_order_relaxed); }

bool TooLarge(uint64_t width, uint64_t height, const LoadLimits& limits)
{
    const uint64_t most = limits.pixels != 0 ? limits.pixels : gMostPixels.load(std::memory_order_relaxed);
    return width > uint64_t(tga::kMaxSize) || height > uint64_t(tga::kMaxSize) || width * height > most;
}

bool MoreThanBytesHold(uint64_t pixels, uint64_t bytes)
{
    // pixels - kFreePixels > kPixelsPerByte * bytes, without the product's overflow.
    return pixels > kFreePixels && (pixels - kFreePixels - 1) / kPixelsPerByte >= bytes;
}

bool BeyondByteLimit(uint64_t pixels, uint64_t bytesPerPixel, const LoadLimits& limits)
{
    return limits.bytes != 0 && pixels > limits.bytes / bytesPerPixel;
}

size_t CHeldBytes::ReadMore(size_t more)
{
    region.Reserve(size + more);
    const size_t count = ReadUpTo(file, static_cast<uint8_t*>(region.Data()) + size, more);
    size += count;
    ended = ended || count < more;
    return count;
}

void CHeldBytes::ReadAll()
{
    // Each read as large as what is held, so that the region grows a few times in all.
    while (!ended)
        ReadMore(std::max<size_t>(size, size_t(64) << 10));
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
