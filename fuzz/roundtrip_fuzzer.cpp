// SPDX-License-Identifier: Zlib
// Saves arbitrary images in both forms and loads them back: they must come back equal.
#include <zorv/CTga.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The file that each image is saved to and loaded from, in the temporary folder.
std::string gPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr ? folder : "/tmp") + "/zorv-roundtrip-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        std::abort();
    close(fd);
    gPath = name + ".tga";
    std::remove(name.c_str());
    std::atexit([] { std::remove(gPath.c_str()); });
    return 0;
}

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
        Image back;
        if (gTga.TrySave(gPath.c_str(), width, height, pixels.data(), encoding) || gTga.TryLoad(gPath.c_str(), &back))
            std::abort();
        if (back.width != width || back.height != height)
            std::abort();
        for (size_t i = 0; i < pixels.size(); ++i)
            if (back.pixels[i] != pixels[i])
                std::abort();
    }
    return 0;
}
