// SPDX-License-Identifier: Zlib
// The demo's two images, read by the names it opens, and the frames lit from them. On the desktop
// they are TGA files; on a web page, the samples, then what the user chooses there, read as
// tga_convert reads images.
#pragma once

#include <zorv/Image.h>

#include <cstdint>

// What the frame loop lights: the background by the light map's red. Going, they release the
// light map's pixels first, then the background's.
struct DemoImages
{
    Image background;
    Image light;
    // The frames lit so far, which the frame loop counts as it begins each.
    uint32_t frames = 0;
};

// Reads background.tga and light.tga into images, or ends the program with the reader's one line.
// On a web page the page may then replace either, between two frames (src/app/web/DemoImages.cpp).
void LoadDemoImages(DemoImages& images);
