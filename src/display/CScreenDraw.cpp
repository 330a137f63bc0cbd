// Raster drawing into the screen's framebuffer: integer-only walks, clipped pixel by pixel
// (lines and circles) or range by range (rectangles and spans), so that a shape partly off the
// screen keeps exactly the pixels it has on an unbounded one.
#include "display/CScreen.h"

#include <algorithm>
#include <cstdint>

// Coordinates are widened to 64 bits inside: sums like cx + radius or x2 - x1 overflow int.
using Coord = long long;

void CScreen::Plot(Coord x, Coord y, CColor color)
{
    if (x >= 0 && x < width && y >= 0 && y < height)
        pixels[x + y * width] = color;
}

// Row y from x1 to x2, both included.
void CScreen::Span(Coord y, Coord x1, Coord x2, CColor color)
{
    if (y < 0 || y >= height)
        return;
    x1 = std::max<Coord>(x1, 0);
    x2 = std::min<Coord>(x2, Coord(width) - 1);
    CColor* row = pixels + y * width;
    for (Coord x = x1; x <= x2; ++x)
        row[x] = color;
}

void CScreen::DrawRect(int x1, int y1, int x2, int y2, CColor color)
{
    if (pixels == nullptr)
        return;
    if (x1 <= x2)
    {
        Span(y1, x1, x2, color);
        Span(y2, x1, x2, color);
    }
    // The sides cover only the rows strictly between the two corners' rows.
    const Coord top = std::max<Coord>(Coord(y1) + 1, 0);
    const Coord bottom = std::min<Coord>(Coord(y2) - 1, Coord(height) - 1);
    for (Coord y = top; y <= bottom; ++y)
    {
        Plot(x1, y, color);
        Plot(x2, y, color);
    }
}

void CScreen::FillRect(int x1, int y1, int x2, int y2, CColor color)
{
    if (pixels == nullptr)
        return;
    const Coord top = std::max<Coord>(y1, 0);
    const Coord bottom = std::min<Coord>(y2, height);
    for (Coord y = top; y < bottom; ++y)
        Span(y, x1, Coord(x2) - 1, color);
}

void CScreen::DrawLine(int x1, int y1, int x2, int y2, CColor color)
{
    if (pixels == nullptr)
        return;
    const Coord dx = Coord(x2) - x1;
    const Coord dy = Coord(y2) - y1;
    if (dx == 0 && dy == 0)
        return;

    // Walk along the major axis a, stepping the minor axis b. Exact diagonals count as shallow.
    const bool steep = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
    const Coord a1 = steep ? y1 : x1;
    const Coord b1 = steep ? x1 : y1;
    const Coord da = steep ? dy : dx;
    const Coord db = steep ? dx : dy;
    const Coord sa = da < 0 ? -1 : 1;
    const Coord sb = db < 0 ? -1 : (db > 0 ? 1 : 0);
    const Coord ad = da < 0 ? -da : da;
    const Coord bd = db < 0 ? -db : db;
    const Coord aLimit = steep ? height : width;
    const Coord bLimit = steep ? width : height;

    // Only the steps k whose major coordinate a1 + k * sa lies on the screen can write a pixel.
    Coord kFirst = sa > 0 ? std::max<Coord>(0, -a1) : std::max<Coord>(0, a1 - (aLimit - 1));
    Coord kLast = sa > 0 ? std::min<Coord>(ad, aLimit - 1 - a1) : std::min<Coord>(ad, a1);
    if (kFirst > kLast)
        return;

    // The walk's state at step kFirst, in closed form: the minor offset is
    // floor((2k * bd + ad) / (2 * ad)) and the decision value d is what the walk would hold
    // there, the remainder of that division less 2 * ad. 2k * bd can pass 64 bits.
    const __int128 numerator = __int128(2) * kFirst * bd + ad;
    const Coord minorSteps = Coord(numerator / (2 * ad));
    Coord d = Coord(numerator % (2 * ad)) - 2 * ad;
    Coord a = a1 + kFirst * sa;
    Coord b = b1 + minorSteps * sb;
    for (Coord k = kFirst; k <= kLast; ++k)
    {
        if (b >= 0 && b < bLimit)
            pixels[steep ? b + a * width : a + b * width] = color;
        d += 2 * bd;
        // d == 0 is the midway case: the step is taken, away from (x1, y1).
        if (d >= 0)
        {
            b += sb;
            d -= 2 * ad;
        }
        a += sa;
    }
}

// The eight points (cx ± i, cy ± j) and (cx ± j, cy ± i).
void CScreen::PlotOctants(Coord cx, Coord cy, Coord i, Coord j, CColor color)
{
    Plot(cx + i, cy + j, color);
    Plot(cx + i, cy - j, color);
    Plot(cx - i, cy + j, color);
    Plot(cx - i, cy - j, color);
    Plot(cx + j, cy + i, color);
    Plot(cx + j, cy - i, color);
    Plot(cx - j, cy + i, color);
    Plot(cx - j, cy - i, color);
}

// Whether the square that bounds a circle of radius r about (cx, cy) meets the screen.
bool CScreen::Touches(Coord cx, Coord cy, Coord r) const
{
    return cx + r >= 0 && cx - r < width && cy + r >= 0 && cy - r < height;
}

// Both circle operations walk one octant with the midpoint rule. d is four times the circle's
// equation at the midpoint between the next two candidates, so it stays an integer; it is always
// 1 more than a multiple of 4 and never 0.
void CScreen::DrawCircle(int cx, int cy, int radius, CColor color)
{
    if (pixels == nullptr || radius < 0 || !Touches(cx, cy, radius))
        return;
    Coord i = 0;
    Coord j = radius;
    Coord d = 5 - 4 * j;
    do
    {
        PlotOctants(cx, cy, i, j, color);
        if (d > 0)
        {
            --j;
            d -= 8 * j;
        }
        ++i;
        d += 8 * i + 4;
    } while (j >= i);
}

void CScreen::FillCircle(int cx, int cy, int radius, CColor color)
{
    if (pixels == nullptr || radius < 0 || !Touches(cx, cy, radius))
        return;
    Coord i = 0;
    Coord j = radius;
    Coord d = 5 - 4 * j;
    do
    {
        Span(Coord(cy) - i, cx - j, cx + j, color);
        Span(Coord(cy) + i, cx - j, cx + j, color);
        // The rows at distance j are written once, at their widest, just before j decreases.
        if (d > 0)
        {
            Span(Coord(cy) - j, cx - i, cx + i, color);
            Span(Coord(cy) + j, cx - i, cx + i, color);
            --j;
            d -= 8 * j;
        }
        ++i;
        d += 8 * i + 4;
    } while (j >= i);
}
