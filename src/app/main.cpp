// SPDX-License-Identifier: Zlib
// Zorv: a background lit by a light map, shown frame after frame until the window is closed.
#include <zorv/CEvents.h>
#include <zorv/CScreen.h>
#include <zorv/Light.h>

#include "app/DemoImages.h"
#include "io/FileSystem.h"

// Where the platform's entry point is not main, SDL's shim calls this one.
#include <SDL.h>

// The window, and the frame that the light compositing fills, in pixels.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

int main(int argc, char* argv[])
{
    (void)argc;
    (void)argv;
    // Standard input, output and error exist before anything is opened (on the null device where
    // they were closed), so that no file takes their numbers and a fatal line never lands in one.
    filesystem::KeepStandardStreams();

    gScreen.Open("Zorv", kFrameWidth, kFrameHeight);
    gScreen.CreateBuffer();
    gScreen.Clear(CColor(0, 0, 0, 255));

    // The images release their pixels when main returns: the light map's first, then the
    // background's.
    DemoImages images;
    LoadDemoImages(images);

    while (!gEvents.IsQuit())
    {
        ++images.frames;
        ComposeLight(images.background, images.light, gScreen);
        gScreen.Present();
        gEvents.Poll();
        gEvents.Delay(16);
    }

    gScreen.Close();
    return 0;
}
