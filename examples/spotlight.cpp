// SPDX-License-Identifier: Zlib
// A spotlight that follows the mouse over a background: the light map is drawn anew where the
// mouse has gone, and the background is lit by it as the Zorv demo lights, every frame.
// Usage: spotlight [background.tga]   (the sample background of the build by default)
#include <zorv/CEvents.h>
#include <zorv/CScreen.h>
#include <zorv/CTga.h>
#include <zorv/Light.h>

#include <SDL.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRadius = 150;

// The light's red falls from 255 at the centre to 0 at kRadius, with the square of the distance.
void DrawSpot(Image& light, int centerX, int centerY)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const long long dx = x - centerX, dy = y - centerY;
            const long long distance = dx * dx + dy * dy;
            const long long red = distance >= kRadius * kRadius ? 0 : 255 - distance * 255 / (kRadius * kRadius);
            light.At(x, y) = CColor(uint8_t(red), 0, 0);
        }
}

} // namespace

int main(int argc, char* argv[])
{
    gScreen.Open("Spotlight", kWidth, kHeight);
    gScreen.CreateBuffer();
    int width, height;
    CColor* pixels = gTga.Load(argc > 1 ? argv[1] : "background.tga", &width, &height);
    const Image background(pixels, width, height); // releases the pixels when main returns

    Image light(kWidth, kHeight);
    int spotX = -1, spotY = -1;
    while (!gEvents.IsQuit())
    {
        if (spotX != gEvents.mouseX || spotY != gEvents.mouseY)
        {
            spotX = gEvents.mouseX;
            spotY = gEvents.mouseY;
            DrawSpot(light, spotX, spotY);
        }
        ComposeLight(background, light, gScreen);
        gScreen.Present();
        gEvents.Poll();
        gEvents.Delay(16);
    }
    gScreen.Close();
    return 0;
}
