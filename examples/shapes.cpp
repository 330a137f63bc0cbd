// SPDX-License-Identifier: Zlib
// Every shape the screen draws, into its framebuffer, shown in a window until it is closed:
// rectangles outlined and filled, lines in every direction, circles outlined and filled.
#include <zorv/CEvents.h>
#include <zorv/CScreen.h>

#include <SDL.h>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

void DrawShapes(CScreen& screen)
{
    const CColor white(255, 255, 255), red(230, 60, 50), green(80, 200, 90), blue(60, 120, 240);

    // Rectangles: FillRect leaves out its second corner's column and row, DrawRect includes them.
    screen.FillRect(20, 20, 140, 100, blue);
    screen.DrawRect(20, 20, 140, 100, white);

    // Lines from one point to the edge of a square around it, in every direction, shallow and
    // steep alike.
    const int cx = 240, cy = 60, reach = 45;
    for (int k = -reach; k < reach; k += 15)
    {
        screen.DrawLine(cx, cy, cx + reach, cy + k, white);
        screen.DrawLine(cx, cy, cx - reach, cy - k, white);
        screen.DrawLine(cx, cy, cx - k, cy + reach, green);
        screen.DrawLine(cx, cy, cx + k, cy - reach, green);
    }

    // Circles: outlines of growing radius, and a disc inside its own outline.
    for (int radius = 5; radius <= 45; radius += 10)
        screen.DrawCircle(400, 60, radius, red);
    screen.FillCircle(120, 220, 70, green);
    screen.DrawCircle(120, 220, 75, white);

    // Shapes partly off the screen keep the pixels they have on it.
    screen.FillCircle(kWidth, kHeight, 90, red);
    screen.DrawLine(200, 300, 700, 150, white);
}

} // namespace

int main(int, char*[])
{
    gScreen.Open("Shapes", kWidth, kHeight);
    gScreen.CreateBuffer();
    gScreen.Clear(CColor(20, 20, 30));
    DrawShapes(gScreen);
    while (!gEvents.IsQuit())
    {
        gScreen.Present();
        gEvents.Poll();
        gEvents.Delay(16);
    }
    gScreen.Close();
    return 0;
}
