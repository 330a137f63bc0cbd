// SPDX-License-Identifier: Zlib
// Reads arbitrary bytes as a picture of any kind tga_convert takes (PNG, JPEG and BMP by their
// signatures, TGA otherwise), then fits it to a small size and makes a light map of it. Every input
// must end in a picture or in a fatal line, never in a crash, a leak or a read out of bounds.
#include "FuzzFile.h"
#include "Picture.h"
#include "io/Exit.h"

volatile uint32_t gPixelSum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FillMemoryFile(data, size);
    try
    {
        Image picture = LoadPicture(MemoryFilePath().c_str());
        if (picture.width > 0 && picture.height > 0)
        {
            picture = Fit(picture, 7, 5);
            MakeLight(picture);
        }
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i)
            sum += picture.pixels[i].Packed();
        gPixelSum = sum;
    }
    catch (const ProgramEnded&)
    {}
    return 0;
}
