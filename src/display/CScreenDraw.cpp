// SPDX-License-Identifier: Zlib
// Raster drawing into the screen's framebuffer, a window's or a buffer of the caller's, with no SDL
// call: integer-only walks, clipped pixel by pixel (lines and circles) or range by range (rectangles
// and spans), so that a shape partly off the screen keeps exactly the pixels it has on an unbounded
// one.
#include <zorv/CScreen.h>

#include <algorithm>
#include <cstdint>

// Coordinates are widened to 64 bits inside: sums like cx + radius or x2 - x1 overflow int.
using Coord = long long;

void CScreen::DrawInto(CColor* buffer, int width, int height)
{
    DrawInto(buffer, width, height, width * int(sizeof(CColor)));
}

void CScreen::DrawInto(CColor* buffer, int width, int height, int pitch)
{
    this->width = width;
    this->height = height;
    window = nullptr;
    renderer = nullptr;
    texture = nullptr;
    pixels = buffer;
    this->pitch = pitch;
}

namespace {

void Plot(CScreen& screen, Coord x, Coord y, CColor color)
{
    if (x >= 0 && x < screen.width && y >= 0 && y < screen.height)
        screen.Row(int(y))[x] = color;
}

// Row y from x1 to x2, both included.
void Span(CScreen& screen, Coord y, Coord x1, Coord x2, CColor color)
{
    if (y < 0 || y >= screen.height)
        return;
    x1 = std::max<Coord>(x1, 0);
    x2 = std::min<Coord>(x2, Coord(screen.width) - 1);
    CColor* row = screen.Row(int(y));
    if (x1 <= x2)
        std::fill(row + x1, row + x2 + 1, color);
}

// The eight points (cx ± i, cy ± j) and (cx ± j, cy ± i).
void PlotOctants(CScreen& screen, Coord cx, Coord cy, Coord i, Coord j, CColor color)
{
    Plot(screen, cx + i, cy + j, color);
    Plot(screen, cx + i, cy - j, color);
    Plot(screen, cx - i, cy + j, color);
    Plot(screen, cx - i, cy - j, color);
    Plot(screen, cx + j, cy + i, color);
    Plot(screen, cx + j, cy - i, color);
    Plot(screen, cx - j, cy + i, color);
    Plot(screen, cx - j, cy - i, color);
}

// Whether the square that bounds a circle of radius r about (cx, cy) meets the screen.
bool Touches(const CScreen& screen, Coord cx, Coord cy, Coord r)
{
    return cx + r >= 0 && cx - r < screen.width && cy + r >= 0 && cy - r < screen.height;
}

} // namespace

void CScreen::DrawRect(int x1, int y1, int x2, int y2, CColor color)
{
    if (pixels == nullptr)
        return;
    if (x1 <= x2)
    {
        Span(*this, y1, x1, x2, color);
        Span(*this, y2, x1, x2, color);
    }
    // The sides cover only the rows strictly between the two corners' rows.
    const Coord top = std::max<Coord>(Coord(y1) + 1, 0);
    const Coord bottom = std::min<Coord>(Coord(y2) - 1, Coord(height) - 1);
    for (Coord y = top; y <= bottom; ++y)
    {
        Plot(*this, x1, y, color);
        Plot(*this, x2, y, color);
    }
}

void CScreen::FillRect(int x1, int y1, int x2, int y2, CColor color)
{
    if (pixels == nullptr)
        return;
    const Coord top = std::max<Coord>(y1, 0);
    const Coord bottom = std::min<Coord>(y2, height);
    for (Coord y = top; y < bottom; ++y)
        Span(*this, y, x1, Coord(x2) - 1, color);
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
    // there, the remainder of that division less 2 * ad. 2k * bd can pass 64 bits, but k * bd
    // cannot (both are below 2^32): with k * bd = q * ad + r, the quotient is
    // q + (2r + ad) / (2 * ad), and the remainder that of (2r + ad).
    const uint64_t product = uint64_t(kFirst) * uint64_t(bd);
    const uint64_t rest = 2 * (product % uint64_t(ad)) + uint64_t(ad);
    const Coord minorSteps = Coord(product / uint64_t(ad) + rest / uint64_t(2 * ad));
    Coord d = Coord(rest % uint64_t(2 * ad)) - 2 * ad;
    Coord a = a1 + kFirst * sa;
    Coord b = b1 + minorSteps * sb;
    for (Coord k = kFirst; k <= kLast; ++k)
    {
        if (b >= 0 && b < bLimit)
            (steep ? Row(int(a))[b] : Row(int(b))[a]) = color;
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

namespace {

// floor(sqrt(n)) for 0 <= n < 2^62, digit by digit.
Coord SquareRootFloor(Coord n)
{
    uint64_t rest = uint64_t(n), root = 0, bit = uint64_t(1) << 62;
    while (bit > rest)
        bit >>= 2;
    for (; bit != 0; bit >>= 2)
    {
        if (rest >= root + bit)
        {
            rest -= root + bit;
            root = (root >> 1) + bit;
        }
        else
        {
            root >>= 1;
        }
    }
    return Coord(root);
}

// The offsets o >= 0 from c that put c + o or c - o within [0, size), as a closed range.
std::pair<Coord, Coord> OffsetsOnScreen(Coord c, Coord size)
{
    if (c < 0)
        return {-c, size - 1 - c};
    if (c >= size)
        return {c - (size - 1), c};
    return {0, std::max(c, size - 1 - c)};
}

// The midpoint walk of one octant of a circle of radius r >= 1, which at step i stands at (i, j)
// with decision value d. Each step also has a closed form, so that a walk can start where the
// screen does and a huge circle costs no more than the screen it crosses.
class COctant
{
  public:
    explicit COctant(Coord r) : r(r) {}

    // j at step i: the largest j with i^2 + j (j - 1) < r^2, that is with (i, j - 1/2) inside the
    // circle or on it; -1 where there is none.
    Coord JAt(Coord i) const
    {
        const Coord m = r * r - i * i - 1;
        if (m < 0)
            return -1;
        const Coord s = SquareRootFloor(m);
        return s * (s + 1) <= m ? s + 1 : s;
    }

    // The step after which j falls below j: the largest i with JAt(i) >= j, for 0 <= j <= r.
    Coord LastStepAt(Coord j) const { return SquareRootFloor(r * r - j * (j - 1) - 1); }

    // The walk's last step: the largest i with i <= JAt(i).
    Coord LastStep() const
    {
        Coord low = 0, high = r; // i <= JAt(i) holds at low and fails past high
        while (low < high)
        {
            const Coord middle = low + (high - low + 1) / 2;
            if (middle <= JAt(middle))
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

    // Calls step(i, j) for the steps first to last, both included, which must lie in the walk.
    // d is 4 ((i + 1)^2 + (j - 1/2)^2 - r^2), four times the circle's equation at the midpoint
    // between the next two candidates, so it stays an integer; it is always 1 more than a multiple
    // of 4 and never 0.
    template <typename Step> void Walk(Coord first, Coord last, Step step) const
    {
        Coord i = first;
        Coord j = JAt(i);
        Coord d = 4 * ((i + 1) * (i + 1) - r * r + (j * j - j)) + 1;
        for (; i <= last; ++i)
        {
            step(i, j);
            if (d > 0)
            {
                --j;
                d -= 8 * j;
            }
            d += 8 * (i + 1) + 4;
        }
    }

  private:
    const Coord r;
};

// Calls walk(first, last) for the steps of [0, lastStep] within either range, each step once.
template <typename Walk>
void WalkWithin(std::pair<Coord, Coord> a, std::pair<Coord, Coord> b, Coord lastStep, Walk walk)
{
    if (a.first > b.first)
        std::swap(a, b);
    auto clipped = [&](Coord first, Coord last) {
        last = std::min(last, lastStep);
        if (first <= last)
            walk(first, last);
    };
    if (b.first <= a.second + 1)
    {
        clipped(a.first, std::max(a.second, b.second));
        return;
    }
    clipped(a.first, a.second);
    clipped(b.first, b.second);
}

} // namespace

// Both circle operations walk one octant with the midpoint rule, from the first step whose pixels
// can reach the screen to the last: the pixels are the whole walk's, the cost the screen's.
void CScreen::DrawCircle(int cx, int cy, int radius, CColor color)
{
    if (pixels == nullptr || radius < 0 || !Touches(*this, cx, cy, radius))
        return;
    if (radius == 0)
        return Plot(*this, cx, cy, color);
    // Step i writes pixels at offset i across and at offset i down: no other step can reach the screen.
    const COctant octant(radius);
    WalkWithin(OffsetsOnScreen(cx, width), OffsetsOnScreen(cy, height), octant.LastStep(),
               [&](Coord first, Coord last) {
                   octant.Walk(first, last, [&](Coord i, Coord j) { PlotOctants(*this, cx, cy, i, j, color); });
               });
}

void CScreen::FillCircle(int cx, int cy, int radius, CColor color)
{
    if (pixels == nullptr || radius < 0 || !Touches(*this, cx, cy, radius))
        return;
    if (radius == 0)
        return Span(*this, cy, cx, cx, color);
    const COctant octant(radius);
    const Coord lastStep = octant.LastStep();
    const std::pair<Coord, Coord> rows = OffsetsOnScreen(cy, height);
    // The rows at distance i from the centre, on step i, as wide as j.
    const Coord last = std::min(rows.second, lastStep);
    if (rows.first <= last)
        octant.Walk(rows.first, last, [&](Coord i, Coord j) {
            Span(*this, Coord(cy) - i, cx - j, cx + j, color);
            Span(*this, Coord(cy) + i, cx - j, cx + j, color);
        });
    // The rows at distance j, written once, at their widest: on the last step before j decreases,
    // if the walk gets there.
    const Coord lowest = octant.JAt(lastStep);
    for (Coord j = std::max(rows.first, lowest); j <= std::min<Coord>(rows.second, radius); ++j)
    {
        const Coord i = octant.LastStepAt(j);
        if (i > lastStep)
            continue;
        Span(*this, Coord(cy) - j, cx - i, cx + i, color);
        Span(*this, Coord(cy) + j, cx - i, cx + i, color);
    }
}
