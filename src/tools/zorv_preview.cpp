// SPDX-License-Identifier: Zlib
// zorv-preview: the frame that zorv shows, saved to a file without a window. It reads
// background.tga and light.tga as the demo does, lights the one by the other into a 640 x 480
// frame, and writes that frame as a PNG or TGA file.
// Usage: zorv-preview [folder] output.png
#include <zorv/CCodecs.h>
#include <zorv/CScreen.h>
#include <zorv/CTga.h>
#include <zorv/Image.h>
#include <zorv/Light.h>

#include "io/FileSystem.h"
#include "tools/Arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The demo's window, which the frame fills.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

const char kUsage[] = "usage: zorv-preview [folder] output.png|output.tga\n";

const char kHelp[] = "Saves the frame that zorv shows, without a window: background.tga lit by the red channel of\n"
                     "light.tga, both from the folder given or the current one, as a 640 x 480 picture. Where a\n"
                     "picture is smaller, the rest of the frame is black; where it is larger, its top-left part\n"
                     "is lit. The frame is opaque, as the window shows it. The output's extension (.png or .tga, in\n"
                     "any case) decides its form: 8-bit RGBA PNG, or 32-bit uncompressed TGA. An output that exists is "
                     "replaced only once the new file is\n"
                     "complete.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help     print this help and exit\n"
                     "      --version  print the version and exit\n"
                     "\n"
                     "Exit status: 0 when done, 1 when a file cannot be read or written (one line on standard\n"
                     "output says which and why, as zorv says it), 2 for a usage error.\n"
                     "\n"
                     "In the folder of zorv's pictures:  zorv-preview preview.png\n";

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "zorv-preview: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// The extension of path after its last dot, in lower case; empty where it has none.
std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

Image LoadTga(const std::string& path)
{
    int width, height;
    CColor* pixels = gTga.Load(path.c_str(), &width, &height);
    return Image(pixels, width, height);
}

} // namespace

int main(int argc, char* argv[])
{
    // Standard input, output and error exist before anything is opened (on the null device where
    // they were closed), so that no file takes their numbers and a line never lands in one.
    filesystem::KeepStandardStreams();
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    if (arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "--help"))
    {
        std::printf("%s\n%s", kUsage, kHelp);
        return Printed("zorv-preview");
    }
    if (arguments.size() == 1 && arguments[0] == "--version")
    {
        std::printf("zorv-preview (Zorv) %s\n", ZORV_VERSION);
        return Printed("zorv-preview");
    }
    for (const std::string& argument : arguments)
        if (argument.size() > 1 && argument[0] == '-')
            return UsageError("unknown option '" + argument + "'");
    if (arguments.empty() || arguments.size() > 2)
        return UsageError(arguments.empty() ? "no output given" : "too many arguments");
    const std::string folder = arguments.size() == 2 ? arguments[0] + "/" : std::string();
    const std::string& output = arguments.back();
    const std::string extension = ExtensionOf(output);
    if (extension != "png" && extension != "tga")
        return UsageError("cannot tell the output's form from '" + output + "': name it .png or .tga");

    // The demo's frame: opaque black, then the background lit where both images reach.
    Image frame(kFrameWidth, kFrameHeight);
    std::fill_n(frame.pixels.get(), size_t(kFrameWidth) * kFrameHeight, CColor(0, 0, 0, 255));
    CScreen screen;
    screen.DrawInto(frame.pixels.get(), kFrameWidth, kFrameHeight);
    {
        // Loaded in the demo's order, so that a failure names the same file first.
        const Image background = LoadTga(folder + "background.tga");
        const Image light = LoadTga(folder + "light.tga");
        ComposeLight(background, light, screen);
    }
    // The window shows no alpha: the frame is saved opaque, as it is seen.
    for (CColor* pixel = frame.pixels.get(); pixel != frame.pixels.get() + size_t(kFrameWidth) * kFrameHeight; ++pixel)
        pixel->a = 255;
    if (extension == "png")
        gCodecs.SavePng(output.c_str(), frame);
    else
        gTga.Save(output.c_str(), kFrameWidth, kFrameHeight, frame.pixels.get(), kTgaUncompressed);
    return 0;
}
