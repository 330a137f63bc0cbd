// SPDX-License-Identifier: Zlib
// Loads a TGA image, draws a frame around it, and saves it in both of the writer's forms, with
// no window at all: the screen draws straight into the loaded pixels.
// Usage: edit_tga input.tga framed-rle.tga framed-raw.tga
#include <zorv/CScreen.h>
#include <zorv/CTga.h>
#include <zorv/Image.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: edit_tga input.tga framed-rle.tga framed-raw.tga\n");
        return 2;
    }
    // Any file the reader refuses ends the program here with its line, such as
    // "TGA input.tga : Wrong format".
    int width, height;
    CColor* pixels = gTga.Load(argv[1], &width, &height);
    const Image image(pixels, width, height); // releases the pixels when main returns

    CScreen canvas;
    canvas.DrawInto(image.pixels.get(), width, height);
    const CColor gold(230, 180, 40), dark(40, 30, 10);
    const int border = 6;
    canvas.FillRect(0, 0, width, border, gold);                            // top
    canvas.FillRect(0, height - border, width, height, gold);              // bottom
    canvas.FillRect(0, border, border, height - border, gold);             // left
    canvas.FillRect(width - border, border, width, height - border, gold); // right
    canvas.DrawRect(border, border, width - 1 - border, height - 1 - border, dark);

    gTga.Save(argv[2], width, height, image.pixels.get(), kTgaRunLength);
    gTga.Save(argv[3], width, height, image.pixels.get(), kTgaUncompressed);
    return 0;
}
