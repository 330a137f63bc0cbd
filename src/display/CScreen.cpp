// SPDX-License-Identifier: Zlib
// The screen's lifecycle: window, renderer, texture and framebuffer, through SDL.
#include <zorv/CScreen.h>

#include <zorv/CSDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

CScreen gScreen;

void CScreen::Open(const char* title, int width, int height)
{
    gSDL.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    this->width = width;
    this->height = height;
    pitch = width * int(sizeof(CColor));
    window =
        gSDL.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    // Accelerated alone: no vertical sync, no render targets.
    renderer = gSDL.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void CScreen::CreateBuffer()
{
    texture = gSDL.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    const size_t count = size_t(width) * size_t(height);
    pixels = new CColor[count];
    // A fresh framebuffer is all zero bytes, transparent black, not CColor's opaque default.
    std::memset(static_cast<void*>(pixels), 0, count * sizeof(CColor));
}

void CScreen::Clear(CColor color)
{
    if (pixels == nullptr)
    {
        gSDL.SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
        gSDL.RenderClear(renderer);
        return;
    }
    for (int y = 0; y < height; ++y)
        std::fill_n(Row(y), width, color);
}

void CScreen::Present()
{
    if (pixels != nullptr)
    {
        gSDL.UpdateTexture(texture, nullptr, pixels, pitch);
        gSDL.RenderCopy(renderer, texture, nullptr, nullptr);
    }
    gSDL.RenderPresent(renderer);
}

void CScreen::Close()
{
    // A screen drawn into a buffer of the caller's owns nothing.
    if (window == nullptr)
    {
        pixels = nullptr;
        return;
    }
    if (pixels != nullptr)
    {
        delete[] pixels;
        pixels = nullptr;
        gSDL.DestroyTexture(texture);
    }
    gSDL.DestroyRenderer(renderer);
    gSDL.DestroyWindow(window);
    gSDL.Quit();
}
