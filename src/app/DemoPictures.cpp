// SPDX-License-Identifier: Zlib
// The demo's pictures on the desktop: TGA files, through the toolkit's reader alone.
#include "app/DemoPictures.h"

#include <zorv/CTga.h>

Image LoadDemoPicture(const char* path)
{
    int width;
    int height;
    CColor* pixels = gTga.Load(path, &width, &height);
    return Image(pixels, width, height);
}
