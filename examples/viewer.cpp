// SPDX-License-Identifier: Zlib
// An image viewer: shows the images named on its command line, and those dropped onto its window,
// one at a time, as large as the window holds them. Right or Space shows the next, Left or
// Backspace the one before. An image that cannot be read puts its failure line in the title bar,
// and the viewer goes on with the others.
// Usage: viewer image...
#include <zorv/CCodecs.h>
#include <zorv/CSDL.h>
#include <zorv/CScreen.h>
#include <zorv/Fit.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const CColor kBackdrop(24, 24, 28);

// The image as large as the window holds it, its shape kept, centred on the backdrop.
void Draw(const Image& image)
{
    gScreen.FillRect(0, 0, kWidth, kHeight, kBackdrop);
    // The largest size of the image's shape within the window, at least a pixel each way.
    const double scale = std::min(double(kWidth) / image.width, double(kHeight) / image.height);
    const int width = std::max(1, std::min(kWidth, int(image.width * scale + 0.5)));
    const int height = std::max(1, std::min(kHeight, int(image.height * scale + 0.5)));
    Image shown;
    if (TryFit(image, width, height, &shown))
        return; // Out of memory: the backdrop alone.
    const int left = (kWidth - width) / 2, top = (kHeight - height) / 2;
    for (int y = 0; y < height; ++y)
        std::copy_n(&shown.At(0, y), width, gScreen.Row(top + y) + left);
}

// Loads the image at path and shows it, or its failure line in the title bar.
void Show(const std::vector<std::string>& paths, size_t index)
{
    const std::string& path = paths[index];
    Image image;
    if (const Error error = gCodecs.TryLoad(path.c_str(), &image))
    {
        gScreen.FillRect(0, 0, kWidth, kHeight, kBackdrop);
        gSDL.SetWindowTitle(gScreen.window, error.line.c_str());
        return;
    }
    if (image.width == 0 || image.height == 0)
        gScreen.FillRect(0, 0, kWidth, kHeight, kBackdrop);
    else
        Draw(image);
    const std::string title = path + " (" + std::to_string(index + 1) + " of " + std::to_string(paths.size()) + ", " +
                              std::to_string(image.width) + " x " + std::to_string(image.height) + ")";
    gSDL.SetWindowTitle(gScreen.window, title.c_str());
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> paths(argv + 1, argv + argc);
    gScreen.Open("Viewer: drop images here", kWidth, kHeight);
    gScreen.CreateBuffer();
    gScreen.Clear(kBackdrop);
    size_t index = 0;
    bool changed = !paths.empty();
    for (bool quit = false; !quit;)
    {
        if (changed)
            Show(paths, index);
        changed = false;
        gScreen.Present();
        // Nothing changes until an event comes: the viewer sleeps until one does, then takes
        // every event that waits before it draws again.
        SDL_Event event;
        gSDL.WaitEvent(&event);
        do
        {
            if (event.type == SDL_QUIT)
                quit = true;
            else if (event.type == SDL_DROPFILE)
            {
                // A file dropped onto the window joins the others, and shows.
                paths.push_back(event.drop.file);
                SDL_free(event.drop.file);
                index = paths.size() - 1;
                changed = true;
            }
            else if (event.type == SDL_KEYDOWN && !paths.empty())
            {
                const SDL_Keycode key = event.key.keysym.sym;
                if (key == SDLK_RIGHT || key == SDLK_SPACE)
                {
                    index = (index + 1) % paths.size();
                    changed = true;
                }
                else if (key == SDLK_LEFT || key == SDLK_BACKSPACE)
                {
                    index = (index + paths.size() - 1) % paths.size();
                    changed = true;
                }
            }
        } while (gSDL.PollEvent(&event));
    }
    gScreen.Close();
    return 0;
}
