// SPDX-License-Identifier: Zlib
// An image of any kind that tga_convert reads, told by its first bytes.
#include "codecs/Codecs.h"
#include "base/ByteOrder.h"
#include "codecs/Readers.h"

#include <zorv/CTga.h>

#include <cstdint>
#include <cstring>

namespace {

const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
const uint8_t kBmpSignature[] = {'B', 'M'};

template <size_t N> bool Starts(const uint8_t* bytes, int count, const uint8_t (&signature)[N])
{
    return count >= int(N) && std::memcmp(bytes, signature, N) == 0;
}

} // namespace

Image LoadImageFile(const char* path, int coverWidth, int coverHeight, Scaling* scaling)
{
    FileHandle* file = gFile.Open(path, "rb");
    // None of the signatures can begin a TGA file, whose second byte is 0 or 1. A TGA's header is
    // 18 bytes, its width and height at 12 and 14.
    uint8_t first[18];
    const int count = gFile.Peek(file, first, int(sizeof first));
    Image image;
    // Only a JPEG comes smaller than it is.
    Scaling decoded = {0, 0, 8, 0, 0};
    if (Starts(first, count, kPngSignature))
        image = LoadPng(file);
    else if (Starts(first, count, kJpegSignature))
        image = LoadJpeg(file, coverWidth, coverHeight, &decoded);
    else if (Starts(first, count, kBmpSignature))
        image = LoadBmp(file);
    else
    {
        if (count == int(sizeof first) && TooLarge(ReadLittle16(first + 12), ReadLittle16(first + 14)))
            ReaderError("TGA", "Wrong size", file);
        image.pixels.reset(gTga.Load(file, &image.width, &image.height));
    }
    if (decoded.width == 0)
        decoded = {image.width, image.height, 8, 0, 0};
    if (scaling != nullptr)
        *scaling = decoded;
    gFile.Close(file);
    return image;
}
