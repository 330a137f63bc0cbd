// Loads a TGA file with the toolkit and writes what it decoded.
// Usage: tga_convert in.tga out.rgba        width, height (u32 each), then R G B A per pixel, top row first
//        tga_convert in.tga out.tga [rle]   the same picture saved by the toolkit's writer
#include "image/CTga.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 3)
    {
        std::printf("usage: tga_convert in.tga out.rgba|out.tga [rle]\n");
        return 2;
    }
    int width;
    int height;
    const std::unique_ptr<CColor[]> pixels(gTga.Load(argv[1], &width, &height));
    const std::string out = argv[2];
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".tga") == 0)
    {
        const bool rle = argc > 3 && std::strcmp(argv[3], "rle") == 0;
        gTga.Save(out.c_str(), width, height, pixels.get(), rle ? kTgaRunLength : kTgaUncompressed);
        return 0;
    }
    FileHandle* file = gFile.Open(out.c_str(), "wb");
    gFile.WriteU32(file, uint32_t(width));
    gFile.WriteU32(file, uint32_t(height));
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        gFile.WriteU8(file, pixels[i].r);
        gFile.WriteU8(file, pixels[i].g);
        gFile.WriteU8(file, pixels[i].b);
        gFile.WriteU8(file, pixels[i].a);
    }
    gFile.Close(file);
    return 0;
}
