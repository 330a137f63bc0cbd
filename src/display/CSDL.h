// SPDX-License-Identifier: Zlib
/// @file
/// The program's door to SDL2's window, renderer, texture, event and timer calls, each checked
/// where SDL reports a failure.
#pragma once

#include <SDL.h>

#include <cstdint>

/// Checked SDL calls: use the one global instance, gSDL. Each method is the SDL call of its name
/// (CreateWindow is SDL_CreateWindow), with the arguments unchanged, and SDL's documentation is
/// its own. A checked method never returns a failure: where SDL reports one, it prints
/// "Error in CSDL::<method> : <SDL's error text>" on standard output and ends the program with
/// status 1. The handles belong to the caller, who destroys them through the matching method.
class CSDL
{
  public:
    /// @name Checked calls
    /// Where SDL reports a failure, each prints "Error in CSDL::<method> : <SDL's error text>" and
    /// ends the program with status 1, so a handle returned is never null.
    /// @{

    /// Where the video subsystem starts with no window system to show a window in (an ssh session
    /// without X forwarding, a headless machine), it fails with "Error in CSDL::Init : No display
    /// is available"; a driver named in SDL_VIDEODRIVER is taken as it is.
    void Init(uint32_t flags);
    /// @param title in UTF-8.
    SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags);
    /// A renderer into the window, destroyed before it.
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, uint32_t flags);
    /// Adds the event, copied, as if the window system had sent it.
    void PushEvent(SDL_Event* event);
    /// Sleeps until an event comes, and takes it: for a program that draws only when something
    /// happens, such as a viewer, which then uses no processor while it waits.
    void WaitEvent(SDL_Event* event);
    /// The colour that RenderClear fills with.
    void SetRenderDrawColor(SDL_Renderer* renderer, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    /// Fills the renderer's target with its draw colour.
    void RenderClear(SDL_Renderer* renderer);
    /// A texture of the renderer, destroyed before it.
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, uint32_t format, int access, int width, int height);
    /// Copies pixels into the texture, or into its part rect where that is not null.
    /// @param pitch the bytes from the start of one row of pixels to the next.
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    /// Copies the texture to the renderer's target; a null rectangle is the whole of either.
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination);
    /// @}

    /// @name Calls that report no failure
    /// @{
    void DestroyWindow(SDL_Window* window);       ///< After its renderer.
    void DestroyRenderer(SDL_Renderer* renderer); ///< After its textures, before its window.
    void DestroyTexture(SDL_Texture* texture);    ///< Before its renderer.
    void RenderPresent(SDL_Renderer* renderer);   ///< Shows what the renderer drew since the last.
    void Delay(uint32_t milliseconds);            ///< Sleeps at least that long.
    void Quit();                                  ///< Shuts SDL down, once every handle is destroyed.
    /// The window's title, in UTF-8, as the window system shows it in the title bar.
    void SetWindowTitle(SDL_Window* window, const char* title);
    /// @return 0 where the queue is empty; event is then not written.
    int PollEvent(SDL_Event* event);
    /// @return negative where SDL fails. With SDL_GETEVENT, it takes waiting events without
    /// pumping the window system's.
    int PeepEvents(SDL_Event* events, int count, SDL_eventaction action, uint32_t minType, uint32_t maxType);
    /// @}

    /// Prints "Error in <label> : <SDL's error text>" and ends the program with status 1; for the
    /// label, the failing call's name, such as "CSDL::CreateWindow".
    [[noreturn]] void Error(const char* label);
};

/// The SDL calls.
extern CSDL gSDL;
