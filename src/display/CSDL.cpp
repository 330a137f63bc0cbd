// SPDX-License-Identifier: Zlib
// Checked and pass-through calls into SDL2.
#include <zorv/CSDL.h>

#include "base/Exit.h"

CSDL gSDL;

void CSDL::Init(uint32_t flags)
{
    // SDL's poll sentinel makes every other poll report an empty queue while events wait; the
    // frame loop takes exactly one event per frame, so it goes.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    if (SDL_Init(flags) != 0)
        Error("CSDL::Init");
    // With no window system to reach (ssh, a headless box, an X server that does not answer), SDL
    // falls back to drivers that show nothing to anyone, and the program would run unseen for ever.
    // They count only when the user names them.
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((flags & SDL_INIT_VIDEO) != 0 && (chosen == nullptr || *chosen == '\0'))
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0))
        {
            SDL_SetError("No display is available");
            Error("CSDL::Init");
        }
    }
}

SDL_Window* CSDL::CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags)
{
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (window == nullptr)
        Error("CSDL::CreateWindow");
    return window;
}

void CSDL::DestroyWindow(SDL_Window* window) { SDL_DestroyWindow(window); }

SDL_Renderer* CSDL::CreateRenderer(SDL_Window* window, int index, uint32_t flags)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags);
    if (renderer == nullptr)
        Error("CSDL::CreateRenderer");
    return renderer;
}

void CSDL::DestroyRenderer(SDL_Renderer* renderer) { SDL_DestroyRenderer(renderer); }

void CSDL::Quit() { SDL_Quit(); }

void CSDL::SetWindowTitle(SDL_Window* window, const char* title) { SDL_SetWindowTitle(window, title); }

void CSDL::Delay(uint32_t milliseconds) { SDL_Delay(milliseconds); }

int CSDL::PollEvent(SDL_Event* event) { return SDL_PollEvent(event); }

int CSDL::PeepEvents(SDL_Event* events, int count, SDL_eventaction action, uint32_t minType, uint32_t maxType)
{
    return SDL_PeepEvents(events, count, action, minType, maxType);
}

void CSDL::WaitEvent(SDL_Event* event)
{
    if (SDL_WaitEvent(event) == 0)
        Error("CSDL::WaitEvent");
}

void CSDL::PushEvent(SDL_Event* event)
{
    if (SDL_PushEvent(event) < 0)
        Error("CSDL::PushEvent");
}

void CSDL::SetRenderDrawColor(SDL_Renderer* renderer, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if (SDL_SetRenderDrawColor(renderer, red, green, blue, alpha) != 0)
        Error("CSDL::SetRenderDrawColor");
}

void CSDL::RenderClear(SDL_Renderer* renderer)
{
    if (SDL_RenderClear(renderer) != 0)
        Error("CSDL::RenderClear");
}

void CSDL::RenderPresent(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }

SDL_Texture* CSDL::CreateTexture(SDL_Renderer* renderer, uint32_t format, int access, int width, int height)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, access, width, height);
    if (texture == nullptr)
        Error("CSDL::CreateTexture");
    return texture;
}

void CSDL::UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch)
{
    if (SDL_UpdateTexture(texture, rect, pixels, pitch) != 0)
        Error("CSDL::UpdateTexture");
}

void CSDL::DestroyTexture(SDL_Texture* texture) { SDL_DestroyTexture(texture); }

void CSDL::RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination)
{
    if (SDL_RenderCopy(renderer, texture, source, destination) != 0)
        Error("CSDL::RenderCopy");
}

void CSDL::Error(const char* label) { Fail("Error in", label, SDL_GetError()); }
