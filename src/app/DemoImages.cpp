// SPDX-License-Identifier: Zlib
// The demo's images on the desktop: TGA files, through the toolkit's reader alone.
#include "app/DemoImages.h"

#include <zorv/CTga.h>

static Image Load(const char* path)
{
    int width;
    int height;
    CColor* pixels = gTga.Load(path, &width, &height);
    return Image(pixels, width, height);
}

void LoadDemoImages(DemoImages& images)
{
    images.background = Load("background.tga");
    images.light = Load("light.tga");
}
