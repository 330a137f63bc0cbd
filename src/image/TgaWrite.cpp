// SPDX-License-Identifier: Zlib
// The TGA writer: 32-bit true colour, rows from the bottom up, raw or run-length encoded, every
// byte through the file service's typed writes, so the file service's buffer is the only buffer.
#include <zorv/CTga.h>

#include "base/Exit.h"
#include "base/Failure.h"
#include "image/TgaFormat.h"
#include "io/FileBuffer.h"

// Inlined into the loops that write pixels, which they are most of the work of: the compiler's
// own measure of their size would leave them calls, and the run's places in memory.
#if defined(__GNUC__) || defined(__clang__)
#define ZORV_ALWAYS_INLINE __attribute__((always_inline)) inline
#define ZORV_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ZORV_ALWAYS_INLINE inline
#define ZORV_INLINE_LAMBDA
#endif

namespace {

// Blue, green, red, alpha: four byte writes with room made once for all of them. The four are the
// bytes of one word, which the compiler may store at once where it knows there is room for all four.
ZORV_ALWAYS_INLINE void WritePixel(FileRun& file, CColor color)
{
    const uint32_t bgra = color.Packed();
    MakeRoom(file, 4);
    WriteU8(file, uint8_t(bgra));
    WriteU8(file, uint8_t(bgra >> 8));
    WriteU8(file, uint8_t(bgra >> 16));
    WriteU8(file, uint8_t(bgra >> 24));
}

// Every pixel's four bytes. A run of its own, which no call sees, stays in registers. Room for a
// pixel is also made before the row and after each pixel, for the next: the compiler then knows
// that every pixel finds room, and stores its four writes at once.
void WriteRawRows(FileRun& file, int width, int height, const CColor* pixels)
{
    FileRun run = file;
    for (int r = height - 1; r >= 0; --r)
    {
        const CColor* row = pixels + size_t(r) * size_t(width);
        MakeRoom(run, 4);
        for (int x = 0; x < width; ++x)
        {
            WritePixel(run, row[x]);
            MakeRoom(run, 4);
        }
    }
    file = run;
}

// One pass: pixels gather for a raw packet until three equal ones start a run, which grows
// until it ends or reaches 128.
void WriteRleRow(FileRun& file, const CColor* row, int count)
{
    // A run of its own, which no call sees, stays in registers.
    FileRun run = file;
    auto rawPacket = [&](int first, int n) ZORV_INLINE_LAMBDA {
        WriteU8(run, uint8_t(n - 1));
        for (int i = first; i < first + n; ++i)
            WritePixel(run, row[i]);
    };
    auto runPacket = [&](int first, int n) ZORV_INLINE_LAMBDA {
        WriteU8(run, uint8_t(tga::kRunPacketBit | (n - 1)));
        WritePixel(run, row[first]);
    };

    int pending = 0; // the first pixel not yet written
    int stretch = 0; // the first of the equal pixels that end at the one before i
    bool repeating = false;
    for (int i = 1; i < count; ++i)
    {
        // The pixels from stretch to i - 1 are equal: in literal mode pixel i is compared with the
        // one before it, which the loop has at hand, in repeat mode with the run's own.
        const bool same = row[i].Packed() == row[repeating ? stretch : i - 1].Packed();
        if (!repeating)
        {
            if (!same)
                stretch = i;
            if (i == stretch + 2)
            {
                if (stretch > pending)
                    rawPacket(pending, stretch - pending);
                pending = stretch;
                repeating = true;
            }
            else if (stretch - pending >= tga::kMaxPacketPixels)
            {
                rawPacket(pending, tga::kMaxPacketPixels);
                pending += tga::kMaxPacketPixels;
            }
        }
        else if (!same || i - stretch >= tga::kMaxPacketPixels)
        {
            runPacket(stretch, i - stretch);
            pending = stretch = i;
            repeating = false;
        }
    }
    if (repeating)
    {
        runPacket(stretch, count - stretch);
    }
    else
    {
        if (count - pending > tga::kMaxPacketPixels)
        {
            rawPacket(pending, tga::kMaxPacketPixels);
            pending += tga::kMaxPacketPixels;
        }
        rawPacket(pending, count - pending);
    }
    file = run;
}

// The header's twelve fields in file order.
void WriteHeader(FileHandle* file, int width, int height, TgaEncoding encoding)
{
    const uint8_t imageType = encoding == kTgaRunLength ? tga::kTrueColor | tga::kRunLengthBit : tga::kTrueColor;
    gFile.WriteU8(file, 0);                    // 0: idLength
    gFile.WriteU8(file, 0);                    // 1: colorMapType
    gFile.WriteU8(file, imageType);            // 2: imageType
    gFile.WriteU16(file, 0);                   // 3: colorMapStart
    gFile.WriteU16(file, 0);                   // 5: colorMapLength
    gFile.WriteU8(file, 0);                    // 7: colorMapDepth
    gFile.WriteU16(file, 0);                   // 8: xOrigin
    gFile.WriteU16(file, 0);                   // 10: yOrigin
    gFile.WriteU16(file, uint16_t(width));     // 12: width
    gFile.WriteU16(file, uint16_t(height));    // 14: height
    gFile.WriteU8(file, tga::kSavedDepth);     // 16: pixelDepth
    gFile.WriteU8(file, tga::kSavedAlphaBits); // 17: descriptor; rows bottom-up, pixels left to right
}

// The rows from the bottom up; each row's pixels left to right, or its packets. The bytes go
// through a run of the file service's writes, which keeps its place in the buffer at hand.
void WritePixels(FileHandle* file, int width, int height, const CColor* pixels, TgaEncoding encoding)
{
    // Empty rows write nothing in either form.
    if (width == 0)
        return;
    FileRun run = StartRun(file);
    if (encoding == kTgaRunLength)
    {
        for (int r = height - 1; r >= 0; --r)
            WriteRleRow(run, pixels + size_t(r) * size_t(width), width);
    }
    else
    {
        WriteRawRows(run, width, height, pixels);
    }
    EndRun(run);
}

} // namespace

void CTga::Save(const char* path, int width, int height, const CColor* pixels, TgaEncoding encoding)
{
    if (const Error error = TrySave(path, width, height, pixels, encoding))
        Fail(error);
}

Error CTga::TrySave(const char* path, int width, int height, const CColor* pixels, TgaEncoding encoding)
{
    // The header holds each size in 16 bits: refuse, before any file exists, what it cannot say.
    if (width < 0 || width > tga::kMaxSize || height < 0 || height > tga::kMaxSize)
        return MakeError(ErrorKind::kSize, "TGA", path, "Wrong size");
    FileHandle* file = nullptr;
    if (const Error error = gFile.TryOpen(path, "wb", &file))
        return error;
    Error error = Recover("TGA", path, [&] {
        WriteHeader(file, width, height, encoding);
        WritePixels(file, width, height, pixels, encoding);
    });
    if (error)
    {
        // The temporary file goes, and the old file stays as it was.
        error.closing = AbandonFile(file).line;
        return error;
    }
    return gFile.TryClose(file);
}
