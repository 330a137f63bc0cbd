// The window, its renderer and an optional software framebuffer that Present shows.
#pragma once

#include "display/CColor.h"

#include <SDL.h>

class CScreen
{
  public:
    CScreen() : pixels(nullptr) {}

    // Starts SDL and opens a shown window of width x height with an accelerated renderer.
    void Open(const char* title, int width, int height);
    // Creates the static target texture and the framebuffer, every byte of it zero.
    void CreateBuffer();
    // Fills the framebuffer with color; without one, clears the renderer to color instead.
    void Clear(CColor color);
    // Uploads the framebuffer (if any) to the texture, copies it to the window and presents.
    void Present();
    // Frees the framebuffer and texture, destroys renderer and window, and shuts SDL down.
    void Close();

    // Drawing into the framebuffer. Every pixel written takes all four bytes of color. Pixels that
    // fall off the screen are skipped, and a screen without a framebuffer is left alone.

    // Outline of the rectangle with corners (x1, y1) and (x2, y2), both corners included.
    void DrawRect(int x1, int y1, int x2, int y2, CColor color);
    // Every (x, y) with x1 <= x < x2 and y1 <= y < y2.
    void FillRect(int x1, int y1, int x2, int y2, CColor color);
    // Bresenham line, both end points included; nothing when the points are equal.
    void DrawLine(int x1, int y1, int x2, int y2, CColor color);
    // Midpoint circle outline about (cx, cy); nothing for a negative radius.
    void DrawCircle(int cx, int cy, int radius, CColor color);
    // The disc whose outline DrawCircle draws, one span per row; nothing for a negative radius.
    void FillCircle(int cx, int cy, int radius, CColor color);

    int width;
    int height;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    // width x height pixels, top row first; null until CreateBuffer.
    CColor* pixels;

  private:
    void Plot(long long x, long long y, CColor color);
    void Span(long long y, long long x1, long long x2, CColor color);
    void PlotOctants(long long cx, long long cy, long long i, long long j, CColor color);
    bool Touches(long long cx, long long cy, long long radius) const;
};

extern CScreen gScreen;
