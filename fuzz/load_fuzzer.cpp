// SPDX-License-Identifier: Zlib
// Loads arbitrary bytes as a TGA file, from memory and from a reader that gives them in small
// pieces, through the recoverable TryLoad. Every input must end in an image or in an Error, never in
// a crash, a leak, a read out of bounds or an allocation larger than the bytes can fill; and both
// sources must give the same image, or the same line.
#include <zorv/CFile.h>
#include <zorv/CTga.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Where the sum of each image's pixels goes, so that the reads that make it stay.
volatile uint32_t gPixelSum;

namespace {

struct Pieces
{
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Pieces of 1 to 13 bytes, as a network might give them.
size_t GivePieces(void* user, void* buffer, size_t size)
{
    Pieces* pieces = static_cast<Pieces*>(user);
    const size_t piece = std::min({size, pieces->size - pieces->at, 1 + pieces->at % 13});
    std::memcpy(buffer, pieces->data + pieces->at, piece);
    pieces->at += piece;
    return piece;
}

Error Load(FileHandle* file, Image* image)
{
    const Error error = gTga.TryLoad(file, image);
    if (gFile.TryClose(file))
        std::abort();
    return error;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Image fromMemory, fromReader;
    const Error memory = Load(gFile.OpenMemory(data, size, "input.tga"), &fromMemory);
    Pieces pieces{data, size, 0};
    const Error reader = Load(gFile.OpenReader(ReadCallbacks{GivePieces, &pieces}, "input.tga"), &fromReader);
    if (memory.line != reader.line || fromMemory.width != fromReader.width || fromMemory.height != fromReader.height)
        std::abort();
    // Every element of the array must be there, and the same from both.
    uint32_t sum = 0;
    const size_t count = size_t(fromMemory.width) * size_t(fromMemory.height);
    for (size_t i = 0; i < count; ++i)
    {
        if (fromMemory.pixels[i] != fromReader.pixels[i])
            std::abort();
        sum += fromMemory.pixels[i].Packed();
    }
    gPixelSum = sum;
    return 0;
}
