// The program's only door to SDL2's window, renderer, texture, event and timer calls.
// The checked calls end the process with one line when SDL reports a failure.
#pragma once

#include <SDL.h>

#include <cstdint>

class CSDL
{
  public:
    // Starts the subsystems in flags.
    void Init(uint32_t flags);
    // A new window; never null.
    SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags);
    void DestroyWindow(SDL_Window* window);
    // A new renderer for the window; never null.
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, uint32_t flags);
    void DestroyRenderer(SDL_Renderer* renderer);
    void Quit();
    void Delay(uint32_t milliseconds);
    // 1 when one event was moved from the queue into event, 0 when the queue was empty.
    int PollEvent(SDL_Event* event);
    // Moves up to count waiting events of the types minType to maxType into events (SDL_GETEVENT),
    // without pumping; the number moved, or a negative value when SDL fails.
    int PeepEvents(SDL_Event* events, int count, SDL_eventaction action, uint32_t minType, uint32_t maxType);
    // Adds the event to the queue, as if the window system had sent it.
    void PushEvent(SDL_Event* event);
    void SetRenderDrawColor(SDL_Renderer* renderer, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void RenderClear(SDL_Renderer* renderer);
    void RenderPresent(SDL_Renderer* renderer);
    // A new texture; never null.
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, uint32_t format, int access, int width, int height);
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    void DestroyTexture(SDL_Texture* texture);
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination);

    // Prints "Error in <label> : <SDL's error text>" and ends the process with status 1.
    [[noreturn]] void Error(const char* label);
};

extern CSDL gSDL;
