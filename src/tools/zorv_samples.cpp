// SPDX-License-Identifier: Zlib
// Draws the demo's sample images with the toolkit and saves them as TGA files:
// background.tga, a small scene worth lighting, and light.tga, a soft spot of red light.
// Usage: zorv-samples [folder]
#include "io/FileSystem.h"
#include "tools/Arguments.h"

#include <zorv/CScreen.h>
#include <zorv/CTga.h>
#include <zorv/Image.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kWidth = 640;
constexpr int kHeight = 480;

static uint8_t Mix(int from, int to, double t) { return uint8_t(std::lround(from + (to - from) * t)); }

static void DrawBackground(Image& image)
{
    // A screen that is only a framebuffer, the image's: drawn into, never shown.
    CScreen s;
    s.DrawInto(image.pixels.get(), image.width, image.height);
    const int horizon = 300;
    // Sky from deep blue to pale orange, then a floor of tiles.
    for (int y = 0; y < horizon; ++y)
    {
        const double t = double(y) / (horizon - 1);
        s.FillRect(0, y, kWidth, y + 1, CColor(Mix(20, 250, t), Mix(40, 190, t), Mix(120, 140, t)));
    }
    for (int y = horizon; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            const bool dark = ((x / 40) + ((y - horizon) / 30)) % 2 == 0;
            const int shade = 60 + (y - horizon) * 120 / (kHeight - horizon);
            image.At(x, y) = dark ? CColor(uint8_t(shade / 2), uint8_t(shade / 3), uint8_t(shade / 4))
                                  : CColor(uint8_t(shade), uint8_t(shade * 4 / 5), uint8_t(shade / 2));
        }
    }
    // A sun, a house and a tree.
    s.FillCircle(500, 110, 45, CColor(255, 230, 120));
    s.DrawCircle(500, 110, 55, CColor(255, 200, 90));
    s.FillRect(120, 190, 300, 320, CColor(180, 70, 50));
    s.DrawRect(120, 190, 299, 319, CColor(60, 20, 10));
    // The roof: lines from its ridge to every pixel of its eaves.
    for (int x = 105; x <= 315; ++x)
        s.DrawLine(210, 110, x, 190, CColor(90, 40, 40));
    s.FillRect(190, 250, 230, 320, CColor(70, 40, 20));
    s.FillRect(140, 215, 175, 245, CColor(240, 230, 150));
    s.FillRect(245, 215, 280, 245, CColor(240, 230, 150));
    s.FillRect(405, 240, 420, 330, CColor(90, 60, 30));
    s.FillCircle(412, 220, 40, CColor(40, 130, 50));
    s.FillCircle(390, 245, 28, CColor(30, 110, 40));
    s.FillCircle(437, 245, 28, CColor(50, 150, 60));
    // Rays from the sun, thin and bright.
    for (int k = 0; k < 16; ++k)
    {
        const double angle = k * 3.14159265358979 / 8;
        s.DrawLine(500 + int(62 * std::cos(angle)), 110 + int(62 * std::sin(angle)), 500 + int(90 * std::cos(angle)),
                   110 + int(90 * std::sin(angle)), CColor(255, 240, 170));
    }
}

// A bright spot whose red falls off smoothly to a dim ambient light.
static void DrawLight(Image& image)
{
    const double cx = 330, cy = 230, radius = 360;
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            const double d = std::hypot(x - cx, y - cy) / radius;
            const double falloff = d < 1 ? (1 - d * d) * (1 - d * d) : 0;
            const uint8_t red = uint8_t(std::lround(35 + 220 * falloff));
            image.At(x, y) = CColor(red, 0, 0);
        }
    }
}

int main(int argc, char* argv[])
{
    // Standard input, output and error exist before anything is opened (on the null device where
    // they were closed), so that no file takes their numbers and a line never lands in one.
    filesystem::KeepStandardStreams();
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    const char usage[] = "usage: zorv-samples [folder]\n";
    if (arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "--help"))
    {
        std::printf("%sDraws Zorv's sample pictures, background.tga and light.tga, into the folder given or the "
                    "current one.\n\n"
                    "Options:\n"
                    "  -h, --help     print this help and exit\n"
                    "      --version  print the version and exit\n",
                    usage);
        return Printed("zorv-samples");
    }
    if (arguments.size() == 1 && arguments[0] == "--version")
    {
        std::printf("zorv-samples (Zorv) %s\n", ZORV_VERSION);
        return Printed("zorv-samples");
    }
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0].size() > 1 && arguments[0][0] == '-'))
    {
        std::fprintf(stderr, "zorv-samples: %s\n%s",
                     arguments.size() > 1 ? "too many arguments" : ("unknown option '" + arguments[0] + "'").c_str(),
                     usage);
        return 2;
    }
    const std::string folder = arguments.empty() ? std::string() : arguments[0] + "/";
    Image background(kWidth, kHeight);
    DrawBackground(background);
    gTga.Save((folder + "background.tga").c_str(), kWidth, kHeight, background.pixels.get(), kTgaRunLength);
    Image light(kWidth, kHeight);
    DrawLight(light);
    gTga.Save((folder + "light.tga").c_str(), kWidth, kHeight, light.pixels.get(), kTgaUncompressed);
    return 0;
}
