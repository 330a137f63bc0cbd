// SPDX-License-Identifier: Zlib
// Saves arbitrary pictures in both forms and loads them back: they must come back equal.
#include "FuzzFile.h"
#include <zorv/CTga.h>

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int width = data[0] % 150;
    const int height = data[1] % 40;
    // The rest picks colours: mostly from a few, two of them apart in alpha only, so that runs,
    // near-runs and packet limits all occur; otherwise a colour of its own.
    const CColor palette[] = {CColor(1, 2, 3, 4), CColor(1, 2, 3, 5), CColor(0, 0, 0, 0), CColor(255, 255, 255)};
    std::vector<CColor> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const uint8_t pick = data[2 + i % (size - 2)];
        pixels[i] = pick < 192 ? palette[pick % 4] : CColor(pick, uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7));
    }
    for (TgaEncoding encoding : {kTgaUncompressed, kTgaRunLength})
    {
        FillMemoryFile(nullptr, 0);
        gTga.Save(MemoryFilePath().c_str(), width, height, pixels.data(), encoding);
        int w;
        int h;
        const std::unique_ptr<CColor[]> back(gTga.Load(MemoryFilePath().c_str(), &w, &h));
        if (w != width || h != height)
            std::abort();
        for (size_t i = 0; i < pixels.size(); ++i)
            if (back[i] != pixels[i])
                std::abort();
    }
    return 0;
}
