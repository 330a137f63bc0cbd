// SPDX-License-Identifier: Zlib
// Draws a disc with the toolkit's screen, saves it as a TGA file, loads it back and checks it;
// then loads a file that is not there, through the recoverable call, and goes on. It builds with
// -fno-exceptions too.
// Usage: consumer out.tga
#include <zorv/CScreen.h>
#include <zorv/CTga.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    std::vector<CColor> pixels(64 * 48, CColor(0, 0, 0));
    CScreen screen;
    screen.DrawInto(pixels.data(), 64, 48);
    screen.FillCircle(32, 24, 20, CColor(255, 128, 0));
    gTga.Save(argv[1], 64, 48, pixels.data(), kTgaRunLength);
    int width, height;
    const std::unique_ptr<CColor[]> back(gTga.Load(argv[1], &width, &height));
    for (size_t i = 0; i < pixels.size(); ++i)
        if (back[i] != pixels[i])
            return 1;
    const std::string missing = std::string(argv[1]) + ".missing";
    Image image;
    const Error error = gTga.TryLoad(missing.c_str(), &image);
    if (error.kind != ErrorKind::kOpen || error.line != missing + " : Error while opening file" || image.pixels)
        return 1;
    std::printf("%d x %d, %s\n", width, height, back[24 * 64 + 32] == CColor(255, 128, 0) ? "disc" : "no disc");
    return 0;
}
