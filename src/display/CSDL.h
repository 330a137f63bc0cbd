// SPDX-License-Identifier: Zlib
/// @file
/// The program's door to SDL2's window, renderer, texture, event and timer calls. The checked
/// calls end the process with one line when SDL reports a failure.
#pragma once

#include <SDL.h>

#include <cstdint>

/// Checked SDL calls: use the one global instance, gSDL. Each method makes one SDL call with its
/// arguments unchanged. Where SDL reports a failure, a checked method prints
/// "Error in CSDL::<method> : <SDL's error text>" on standard output and ends the program with
/// status 1; it never returns a failed handle. The handles belong to the caller, who destroys them
/// through the matching method.
class CSDL
{
  public:
    /// SDL_Init: starts the subsystems in flags; checked.
    /// @param flags SDL_INIT_* bits, such as SDL_INIT_TIMER | SDL_INIT_VIDEO.
    void Init(uint32_t flags);
    /// SDL_CreateWindow; checked.
    /// @param title the title, in UTF-8.
    /// @param x the left edge, or SDL_WINDOWPOS_UNDEFINED.
    /// @param y the top edge, or SDL_WINDOWPOS_UNDEFINED.
    /// @param width the width in pixels.
    /// @param height the height in pixels.
    /// @param flags SDL_WINDOW_* bits.
    /// @return the new window, never null.
    SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags);
    /// SDL_DestroyWindow.
    /// @param window a window of CreateWindow.
    void DestroyWindow(SDL_Window* window);
    /// SDL_CreateRenderer; checked.
    /// @param window the window to render into.
    /// @param index the driver's index, or -1 for the first that has the flags.
    /// @param flags SDL_RENDERER_* bits.
    /// @return the new renderer, never null.
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, uint32_t flags);
    /// SDL_DestroyRenderer.
    /// @param renderer a renderer of CreateRenderer.
    void DestroyRenderer(SDL_Renderer* renderer);
    /// SDL_Quit: shuts SDL down.
    void Quit();
    /// SDL_Delay: sleeps.
    /// @param milliseconds how long.
    void Delay(uint32_t milliseconds);
    /// SDL_PollEvent: takes one event from the queue.
    /// @param event receives the event.
    /// @return 1 when an event was taken, 0 when the queue was empty (event is then not written).
    int PollEvent(SDL_Event* event);
    /// SDL_PeepEvents with SDL_GETEVENT: takes up to count waiting events of the types minType to
    /// maxType, without pumping the window system's events.
    /// @param events receives them.
    /// @param count how many at most.
    /// @param action SDL_GETEVENT (or another SDL_eventaction).
    /// @param minType the lowest event type taken.
    /// @param maxType the highest event type taken.
    /// @return the number taken, or a negative value where SDL fails.
    int PeepEvents(SDL_Event* events, int count, SDL_eventaction action, uint32_t minType, uint32_t maxType);
    /// SDL_PushEvent: adds an event to the queue, as if the window system had sent it; checked.
    /// @param event the event, copied.
    void PushEvent(SDL_Event* event);
    /// SDL_SetRenderDrawColor; checked.
    /// @param renderer the renderer.
    /// @param red the red channel.
    /// @param green the green channel.
    /// @param blue the blue channel.
    /// @param alpha the alpha channel.
    void SetRenderDrawColor(SDL_Renderer* renderer, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    /// SDL_RenderClear: fills the renderer's target with its draw colour; checked.
    /// @param renderer the renderer.
    void RenderClear(SDL_Renderer* renderer);
    /// SDL_RenderPresent: shows what was rendered.
    /// @param renderer the renderer.
    void RenderPresent(SDL_Renderer* renderer);
    /// SDL_CreateTexture; checked.
    /// @param renderer the renderer it is for.
    /// @param format an SDL_PIXELFORMAT_*, such as SDL_PIXELFORMAT_ARGB8888 (CColor's).
    /// @param access an SDL_TEXTUREACCESS_*.
    /// @param width the width in pixels.
    /// @param height the height in pixels.
    /// @return the new texture, never null.
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, uint32_t format, int access, int width, int height);
    /// SDL_UpdateTexture: copies pixels into the texture; checked.
    /// @param texture the texture.
    /// @param rect the part to update, or null for all of it.
    /// @param pixels the source bytes.
    /// @param pitch the bytes from one source row to the next.
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    /// SDL_DestroyTexture.
    /// @param texture a texture of CreateTexture.
    void DestroyTexture(SDL_Texture* texture);
    /// SDL_RenderCopy: copies a texture to the renderer's target; checked.
    /// @param renderer the renderer.
    /// @param texture the texture.
    /// @param source the part of the texture, or null for all of it.
    /// @param destination the part of the target, or null for all of it.
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination);

    /// Prints "Error in <label> : <SDL's error text>" on standard output and ends the program with
    /// status 1.
    /// @param label the failing call's name, such as "CSDL::CreateWindow".
    [[noreturn]] void Error(const char* label);
};

/// The SDL calls.
extern CSDL gSDL;
