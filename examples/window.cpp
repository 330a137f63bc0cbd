// SPDX-License-Identifier: Zlib
// The smallest program on the toolkit with a window: it opens one, fills it with a colour in every
// frame, and ends when the window is closed.
#include <zorv/CEvents.h>
#include <zorv/CScreen.h>

// Where the system's entry point is not main (Windows), SDL's calls this one.
#include <SDL.h>

int main(int, char*[])
{
    gScreen.Open("Window", 320, 240);
    while (!gEvents.IsQuit())
    {
        // Without a framebuffer, Clear fills the window's renderer.
        gScreen.Clear(CColor(40, 90, 160));
        gScreen.Present();
        gEvents.Poll();
        gEvents.Delay(16);
    }
    gScreen.Close();
    return 0;
}
