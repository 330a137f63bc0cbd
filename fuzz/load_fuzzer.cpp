// SPDX-License-Identifier: Zlib
// Loads arbitrary bytes as a TGA file. Every input must end in an image or in a fatal line, never
// in a crash, a leak, a read out of bounds or an allocation larger than the file can fill.
#include "FuzzFile.h"
#include "base/Exit.h"

#include <zorv/CTga.h>

// Where the sum of each image's pixels goes, so that the reads that make it stay.
volatile uint32_t gPixelSum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FillMemoryFile(data, size);
    try
    {
        int width;
        int height;
        CColor* pixels = gTga.Load(MemoryFilePath().c_str(), &width, &height);
        // Every element of the array must be there.
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            sum += pixels[i].Packed();
        gPixelSum = sum;
        delete[] pixels;
        return 0;
    }
    catch (const ProgramEnded&)
    {
        return 0;
    }
}
