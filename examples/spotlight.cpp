// SPDX-License-Identifier: Zlib
// A spotlight that follows the mouse over a background: the light map is drawn anew where the
// mouse has gone, and the background is lit by it as the Zorv demo lights, every frame.
// Usage: spotlight [background.tga]   (the sample background of the build by default)
#include <zorv/CEvents.h>
#include <zorv/CScreen.h>
#include <zorv/CTga.h>
#include <zorv/Light.h>

#include <SDL.h>

#include <vector>

namespace {

constexpr int kRadius = 150;

// The light's red falls from 255 at the centre to 0 at kRadius, with the square of the distance.
void DrawSpot(std::vector<CColor>& light, int centerX, int centerY)
{
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
        {
            const long long dx = x - centerX, dy = y - centerY;
            const long long distance = dx * dx + dy * dy;
            const long long red = distance >= kRadius * kRadius ? 0 : 255 - distance * 255 / (kRadius * kRadius);
            light[size_t(y) * kFrameWidth + x] = CColor(uint8_t(red), 0, 0);
        }
}

} // namespace

int main(int argc, char* argv[])
{
    gScreen.Open("Spotlight", kFrameWidth, kFrameHeight);
    gScreen.CreateBuffer();
    int width, height;
    CColor* background = gTga.Load(argc > 1 ? argv[1] : "background.tga", &width, &height);
    const ImageView backgroundView{background, width, height};

    std::vector<CColor> light(size_t(kFrameWidth) * kFrameHeight);
    const ImageView lightView{light.data(), kFrameWidth, kFrameHeight};
    int spotX = -1, spotY = -1;
    while (!gEvents.IsQuit())
    {
        if (spotX != gEvents.mouseX || spotY != gEvents.mouseY)
        {
            spotX = gEvents.mouseX;
            spotY = gEvents.mouseY;
            DrawSpot(light, spotX, spotY);
        }
        ComposeLight(backgroundView, lightView, gScreen.pixels, gScreen.width);
        gScreen.Present();
        gEvents.Poll();
        gEvents.Delay(16);
    }
    gScreen.Close();
    delete[] background;
    return 0;
}
