// SPDX-License-Identifier: Zlib
/// @file
/// The screen: a window, its renderer and a software framebuffer that Present shows; and the
/// raster drawing into that framebuffer, or into a buffer of the caller's with no window at all.
/// Examples: shapes.cpp draws every shape in a window, edit_tga.cpp into a loaded image.
#pragma once

#include <zorv/CColor.h>

// SDL's handles, by name alone: drawing into a framebuffer needs no SDL, so a program that only
// draws and saves images builds and runs without it.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

/// A screen. The program's window is the global gScreen; a screen of its own (DrawInto) draws
/// into any buffer without a window.
///
/// Two libraries define its calls, as each group below says. DrawInto, Row and the drawing are
/// Zorv::image's (pkg-config zorv-image), which needs no SDL2. The window, from Open to Close, is
/// Zorv::window's (zorv), on SDL2: a program that calls it and links Zorv::image alone fails to
/// link.
///
/// A failure of SDL ends the program with CSDL's line and status 1, such as "Error in CSDL::Init :
/// No display is available" where there is no window system; the drawing never fails.
class CScreen
{
  public:
    /// A screen with no window and no framebuffer.
    CScreen() : width(0), height(0), window(nullptr), renderer(nullptr), texture(nullptr), pixels(nullptr), pitch(0) {}

    /// @name The window (Zorv::window)
    /// @{

    /// Starts SDL and opens a shown window with an accelerated renderer, without vertical sync.
    /// Once, before anything else but DrawInto.
    /// @param title in UTF-8.
    void Open(const char* title, int width, int height);
    /// Creates the framebuffer, width x height pixels with every byte zero, and the texture that
    /// Present uploads it to; after Open, at most once. The screen owns both until Close.
    void CreateBuffer();
    /// Fills the framebuffer with the colour, alpha included, shown at the next Present; without a
    /// framebuffer, clears the window's renderer to it instead.
    void Clear(CColor color);
    /// Uploads the framebuffer, if any, to the texture, copies it to the window and shows it.
    void Present();
    /// Frees the framebuffer and texture, destroys renderer and window, and shuts SDL down; the
    /// screen is not used again after. A screen of DrawInto owns nothing and needs no Close, which
    /// would only let go of the caller's buffer.
    void Close();
    /// @}

    /// @name A framebuffer of the caller's (Zorv::image)
    /// @{

    /// Makes this screen a framebuffer of the caller's, with no window, renderer or texture: the
    /// drawing operations and direct writes to pixels work on it; Open, CreateBuffer, Clear and
    /// Present are not for it. The buffer stays the caller's, and must outlive the drawing.
    /// @param buffer width x height colours, row-major, top row first, each row directly after the
    ///               one above it.
    void DrawInto(CColor* buffer, int width, int height);
    /// The same for rows that lie pitch bytes apart, as an SDL_Surface's do. A surface of
    /// SDL_PIXELFORMAT_ARGB8888 is DrawInto(static_cast<CColor*>(surface->pixels), surface->w,
    /// surface->h, surface->pitch).
    /// @param pitch at least 4 * width.
    void DrawInto(CColor* buffer, int width, int height, int pitch);
    /// The first pixel of row y, which must lie on the screen: the pixel (x, y) is Row(y)[x].
    CColor* Row(int y) const
    {
        return reinterpret_cast<CColor*>(reinterpret_cast<unsigned char*>(pixels) + static_cast<long long>(y) * pitch);
    }
    /// @}

    /// @name Drawing (Zorv::image)
    /// Each writes the pixels of its shape that lie on the screen, all four bytes of the colour
    /// with no blending, and skips the rest; without a framebuffer it writes nothing. Coordinates
    /// may lie anywhere in the range of int.
    /// @{

    /// The outline of the rectangle with corners (x1, y1) and (x2, y2), both corners included:
    /// its top and bottom rows, and its sides between them.
    void DrawRect(int x1, int y1, int x2, int y2, CColor color);
    /// Fills every (x, y) with x1 <= x < x2 and y1 <= y < y2: the second corner's column and row
    /// are left out, so (0, 0, width, height) fills the screen.
    void FillRect(int x1, int y1, int x2, int y2, CColor color);
    /// Bresenham's line from (x1, y1) to (x2, y2), both end points included; nothing when the
    /// points are equal. Where the exact line passes midway between two pixels, the one farther
    /// from (x1, y1) is taken, so a line and its reverse may differ.
    void DrawLine(int x1, int y1, int x2, int y2, CColor color);
    /// The midpoint circle about the pixel (cx, cy): from cx - radius to cx + radius and from
    /// cy - radius to cy + radius; the centre alone for radius 0, nothing for a negative one.
    void DrawCircle(int cx, int cy, int radius, CColor color);
    /// The disc that DrawCircle's outline of the same arguments bounds, the outline included;
    /// nothing for a negative radius.
    void FillCircle(int cx, int cy, int radius, CColor color);
    /// @}

    /// The width in pixels.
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
    /// pixels[x + y * width], or Row(y)[x] for a buffer of DrawInto's with a pitch of its own.
    /// Null until CreateBuffer (the screen's own, from array new) or DrawInto (the caller's).
    CColor* pixels;
    /// The bytes from the start of one row of pixels to the next: 4 * width, but for a buffer that
    /// DrawInto was given with a pitch of its own.
    int pitch;
};

/// The program's screen and window.
extern CScreen gScreen;
