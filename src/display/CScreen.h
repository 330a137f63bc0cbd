// SPDX-License-Identifier: Zlib
/// @file
/// The screen: a window, its renderer and a software framebuffer that Present shows; and the
/// raster drawing into that framebuffer, or into a buffer of the caller's with no window at all.
///
/// @code
/// #include <zorv/CScreen.h>
///
/// gScreen.Open("Shapes", 320, 240);        // a window; SDL failures end the program
/// gScreen.CreateBuffer();
/// gScreen.Clear(CColor(0, 0, 0));
/// gScreen.FillCircle(160, 120, 50, CColor(255, 200, 0));
/// gScreen.Present();                        // the framebuffer reaches the window
/// ...
/// gScreen.Close();
/// @endcode
#pragma once

#include <zorv/CColor.h>

// SDL's handles, by name alone: drawing into a framebuffer needs no SDL, so a program that only
// draws and saves pictures builds and runs without it.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

/// A screen. The program's window is the global gScreen; a screen of its own (DrawInto) draws
/// into any buffer without a window.
///
/// Failures of SDL end the program in CSDL with one line, "Error in <call> : <SDL's text>", and
/// status 1. The drawing operations fail never: they write the pixels of their shape that lie on
/// the screen, replacing all four bytes with the colour, and skip the rest; without a framebuffer
/// they write nothing.
class CScreen
{
  public:
    /// A screen with no window and no framebuffer.
    CScreen() : width(0), height(0), window(nullptr), renderer(nullptr), texture(nullptr), pixels(nullptr) {}

    /// Starts SDL and opens a shown window of width x height with an accelerated renderer, with
    /// no vertical sync. Called once, before anything else but DrawInto's screens.
    /// @param title the window's title, in UTF-8.
    /// @param width the window's width in pixels.
    /// @param height the window's height in pixels.
    void Open(const char* title, int width, int height);
    /// Creates the framebuffer, width x height pixels with every byte zero, and the texture it is
    /// uploaded to. After Open, at most once. The screen owns both until Close.
    void CreateBuffer();
    /// Fills the framebuffer with the colour (shown at the next Present); without one, clears the
    /// window's renderer to it instead.
    /// @param color the colour, alpha included.
    void Clear(CColor color);
    /// Uploads the framebuffer, if any, to the texture, copies it to the window and shows it.
    void Present();
    /// Frees the framebuffer and texture, destroys renderer and window, and shuts SDL down. The
    /// screen is not used again after. A screen set up by DrawInto has none of these: it only lets
    /// go of the caller's buffer.
    void Close();

    /// Makes this screen a framebuffer of the caller's, with no window, renderer or texture: the
    /// drawing operations and direct writes to pixels work on it, Open, CreateBuffer, Clear and
    /// Present are not for it. The caller owns the buffer and keeps it alive while the screen
    /// draws into it.
    /// @code
    /// std::vector<CColor> buffer(64 * 48);
    /// CScreen canvas;
    /// canvas.DrawInto(buffer.data(), 64, 48);
    /// canvas.DrawLine(0, 0, 63, 47, CColor(255, 255, 255));
    /// @endcode
    /// @param buffer width x height colours, row-major, top row first.
    /// @param width the buffer's width in pixels.
    /// @param height the buffer's height in pixels.
    void DrawInto(CColor* buffer, int width, int height);

    /// Draws the outline of the rectangle with corners (x1, y1) and (x2, y2), both corners
    /// included: its top and bottom rows, and its sides between them.
    /// @param x1 the first corner's column.
    /// @param y1 the first corner's row.
    /// @param x2 the second corner's column.
    /// @param y2 the second corner's row.
    /// @param color the colour written.
    void DrawRect(int x1, int y1, int x2, int y2, CColor color);
    /// Fills every (x, y) with x1 <= x < x2 and y1 <= y < y2: the second corner's column and row
    /// are left out, so (0, 0, width, height) fills the screen.
    /// @param x1 the first column.
    /// @param y1 the first row.
    /// @param x2 the column after the last.
    /// @param y2 the row after the last.
    /// @param color the colour written.
    void FillRect(int x1, int y1, int x2, int y2, CColor color);
    /// Draws Bresenham's line from (x1, y1) to (x2, y2), both end points included; nothing when
    /// the points are equal. Where the exact line passes midway between two pixels, the one
    /// farther from (x1, y1) is taken, so a line and its reverse may differ.
    /// @param x1 the start's column.
    /// @param y1 the start's row.
    /// @param x2 the end's column.
    /// @param y2 the end's row.
    /// @param color the colour written.
    void DrawLine(int x1, int y1, int x2, int y2, CColor color);
    /// Draws the midpoint circle of the radius about the pixel (cx, cy): from cx - radius to
    /// cx + radius and from cy - radius to cy + radius; the centre alone for 0, nothing for a
    /// negative radius.
    /// @param cx the centre's column.
    /// @param cy the centre's row.
    /// @param radius the radius in pixels.
    /// @param color the colour written.
    void DrawCircle(int cx, int cy, int radius, CColor color);
    /// Fills the disc that DrawCircle's outline of the same arguments bounds, the outline
    /// included, one span per row; nothing for a negative radius.
    /// @param cx the centre's column.
    /// @param cy the centre's row.
    /// @param radius the radius in pixels.
    /// @param color the colour written.
    void FillCircle(int cx, int cy, int radius, CColor color);

    /// The width in pixels, also the row length of pixels.
    int width;
    /// The height in pixels.
    int height;
    /// The window; the screen's own, from Open to Close.
    SDL_Window* window;
    /// The window's renderer; the screen's own, from Open to Close.
    SDL_Renderer* renderer;
    /// The texture that Present uploads the framebuffer to; from CreateBuffer to Close.
    SDL_Texture* texture;
    /// The framebuffer, width x height colours, row-major, top row first: the pixel (x, y) is
    /// pixels[x + y * width]. Null until CreateBuffer (the screen's own, from array new) or
    /// DrawInto (the caller's).
    CColor* pixels;

  private:
    void Plot(long long x, long long y, CColor color);
    void Span(long long y, long long x1, long long x2, CColor color);
    void PlotOctants(long long cx, long long cy, long long i, long long j, CColor color);
    bool Touches(long long cx, long long cy, long long radius) const;
};

/// The program's screen and window.
extern CScreen gScreen;
