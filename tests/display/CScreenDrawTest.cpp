// SPDX-License-Identifier: Zlib
// Raster drawing: the worked cases pixel by pixel, properties over many shapes, and clipping
// checked against a literal walk of each shape on an unbounded plane.
#include <zorv/CScreen.h>

#include "TestSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

using Point = std::pair<long long, long long>;
using Points = std::set<Point>;

// Alpha is 0 but the other bytes are not, so the packed value differs from the zero background and
// Written sees the pixel even though its alpha is 0.
constexpr CColor kInk(200, 100, 50, 0);

// A screen that is only a framebuffer, all zero bytes to start with.
class Canvas
{
  public:
    // The screen draws into the vector's own storage, so pixels must keep its size for as long as
    // the screen is used: a reallocation would leave the screen with a stale pointer.
    Canvas(int width, int height) : pixels(size_t(width) * height, CColor(0u))
    {
        screen.DrawInto(pixels.data(), width, height);
    }

    // Every pixel that is no longer zero.
    Points Written() const
    {
        // A set forgets the order of drawing and pixels written twice, so tests compare just which
        // pixels were touched. Ink whose four bytes are all zero would go unseen.
        Points points;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x)
                if (pixels[size_t(y) * screen.width + x].Packed() != 0)
                    points.insert({x, y});
        return points;
    }

    std::vector<CColor> pixels;
    CScreen screen;
};

// The shapes' walks taken literally, on a plane without edges.
std::vector<Point> ReferenceLine(long long x1, long long y1, long long x2, long long y2)
{
    // Each loop ends one step beyond the last point, so both ends are included. When the two
    // points are the same, sx is 0 and the first loop ends before it starts: the line is empty.
    // Coordinates are long long so that points far off the screen do not overflow.
    std::vector<Point> out;
    const long long dx = x2 - x1, dy = y2 - y1;
    const long long sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const long long adx = std::llabs(dx), ady = std::llabs(dy);
    if (ady == 0)
    {
        for (long long x = x1; x != x2 + sx; x += sx)
            out.push_back({x, y1});
    }
    else if (adx == 0)
    {
        for (long long y = y1; y != y2 + sy; y += sy)
            out.push_back({x1, y});
    }
    else if (adx >= ady)
    {
        // The error d starts at -adx, and y steps when it reaches 0, so a tie steps at once. From
        // 0,0 to 2,1: d is -2, after the first pixel 0, so y becomes 1 and d -4; the pixels are
        // (0,0), (1,1), (2,1). Walked backwards, the middle pixel is (1,0) instead.
        long long d = -adx, x = x1, y = y1;
        for (; x != x2 + sx; x += sx)
        {
            out.push_back({x, y});
            d += 2 * ady;
            if (d >= 0)
                y += sy, d -= 2 * adx;
        }
    }
    else
    {
        // The same walk with the axes exchanged. From 0,0 to 1,3 d runs -3, -1, 1: x steps after
        // the second pixel, which gives (0,0), (0,1), (1,2), (1,3).
        long long d = -ady, x = x1, y = y1;
        for (; y != y2 + sy; y += sy)
        {
            out.push_back({x, y});
            d += 2 * adx;
            if (d >= 0)
                x += sx, d -= 2 * ady;
        }
    }
    return out;
}

std::vector<Point> ReferenceCircle(long long cx, long long cy, long long r)
{
    // Walks one octant, from i = 0 until i passes j, and mirrors each step into all eight. Points
    // on an axis or a diagonal come out more than once; callers gather them into sets or spans,
    // where that does no harm.
    std::vector<Point> out;
    if (r < 0)
        return out;
    // With r = 3, d starts at -7 and the steps are (0,3), (1,3), (2,2): d is 5 after the first
    // step and 9 after the second, and each positive d lowers j at the next. The loop tests at its
    // end, so radius 0 still gives its one pixel.
    long long i = 0, j = r, d = 5 - 4 * r;
    do
    {
        for (auto [a, b] : {Point{i, j}, Point{j, i}})
            for (long long sa : {1, -1})
                for (long long sb : {1, -1})
                    out.push_back({cx + sa * a, cy + sb * b});
        // j is lowered before it is used, so d loses eight times the new j, not the old one.
        if (d > 0)
            --j, d -= 8 * j;
        ++i;
        d += 8 * i + 4;
    } while (j >= i);
    return out;
}

// For each row of the disc, its span: from the leftmost to the rightmost outline pixel. Only the
// part within width columns is listed: a far disc's spans are long.
std::vector<Point> ReferenceDisc(long long cx, long long cy, long long r, long long width)
{
    // Keyed by row. The first outline point of a row opens a span of one pixel, and each further
    // point widens it to the left or to the right.
    std::map<long long, std::pair<long long, long long>> spans;
    for (auto [x, y] : ReferenceCircle(cx, cy, r))
    {
        auto [it, fresh] = spans.insert({y, {x, x}});
        it->second.first = std::min(it->second.first, x);
        it->second.second = std::max(it->second.second, x);
    }
    // Rows are not cut here, just columns: OnScreen drops the rows above and below the screen
    // afterwards.
    std::vector<Point> out;
    for (auto [y, span] : spans)
        for (long long x = std::max(span.first, 0LL); x <= std::min(span.second, width - 1); ++x)
            out.push_back({x, y});
    return out;
}

// Turns a reference walk into what a screen of this size should show. Its result is a set like
// Written's, so the two can be compared directly.
Points OnScreen(const std::vector<Point>& points, int width, int height)
{
    Points kept;
    for (auto [x, y] : points)
        if (x >= 0 && x < width && y >= 0 && y < height)
            kept.insert({x, y});
    return kept;
}

// Takes a list of points and nothing else, so that nested braces cannot select another of
// std::set's constructors.
Points Set(std::initializer_list<Point> points) { return Points(points); }

struct RectCase
{
    int x1, y1, x2, y2;
    size_t outline;
    size_t fill;
};

// The two calls treat the second corner differently. The outline from 1,1 to 4,3 includes it, 4 x
// 3 with a hole of two pixels, so 10 in all; the fill leaves out the right column and bottom row,
// 3 x 2, so 6.
TEST(DrawRect, WorkedCases)
{
    Canvas canvas(12, 12);
    canvas.screen.DrawRect(1, 1, 4, 3, kInk);
    EXPECT_EQ(canvas.Written(), Set({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 2}, {4, 2}}));
    Canvas fill(12, 12);
    fill.screen.FillRect(1, 1, 4, 3, kInk);
    EXPECT_EQ(fill.Written(), Set({{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));
}

TEST(DrawRect, DegenerateAndReversedCorners)
{
    struct Case
    {
        int x1, y1, x2, y2;
        Points outline;
    };
    // What is left of an outline when one axis is reversed. With x from 5 to 2 the horizontal
    // edges are empty, and the sides keep the rows strictly between 2 and 9. With y reversed the
    // two rows stay and the sides vanish.
    Points sides, rows;
    for (int y = 3; y <= 8; ++y)
        sides.insert({{5, y}, {2, y}});
    for (int x = 2; x <= 5; ++x)
        rows.insert({{x, 9}, {x, 2}});
    // Equal corners still give one pixel, and a rectangle two rows high has no side pixels of its
    // own. With both axes reversed nothing is drawn.
    const Case cases[] = {
        {3, 3, 3, 3, Set({{3, 3}})},
        {2, 4, 5, 4, Set({{2, 4}, {3, 4}, {4, 4}, {5, 4}})},
        {6, 2, 6, 5, Set({{6, 2}, {6, 3}, {6, 4}, {6, 5}})},
        {1, 1, 3, 2, Set({{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}})},
        {5, 2, 2, 9, sides},
        {2, 9, 5, 2, rows},
        {4, 3, 1, 1, {}},
    };
    for (const Case& c : cases)
    {
        Canvas canvas(12, 12);
        canvas.screen.DrawRect(c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_EQ(canvas.Written(), c.outline) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    // Counts the expected sets themselves: two sides of 6 pixels and two rows of 4.
    EXPECT_EQ(sides.size(), 12u);
    EXPECT_EQ(rows.size(), 8u);
}

TEST(FillRect, EmptyAndSingleRow)
{
    // The right and bottom edges are excluded, so equal coordinates on either axis leave no
    // pixels, and so do reversed ones. From 3,3 to 7,4, below, one row of four remains.
    const int empty[][4] = {{2, 2, 2, 2}, {2, 2, 6, 2}, {4, 3, 1, 1}, {5, 1, 4, 9}};
    for (auto& r : empty)
    {
        Canvas canvas(12, 12);
        canvas.screen.FillRect(r[0], r[1], r[2], r[3], kInk);
        EXPECT_TRUE(canvas.Written().empty());
    }
    Canvas canvas(12, 12);
    canvas.screen.FillRect(3, 3, 7, 4, kInk);
    EXPECT_EQ(canvas.Written(), Set({{3, 3}, {4, 3}, {5, 3}, {6, 3}}));
}

TEST(DrawLine, WorkedCases)
{
    struct Case
    {
        int x1, y1, x2, y2;
        std::vector<Point> pixels; // in drawing order, for the reference walk
    };
    // A line whose ends are the same draws nothing, unlike an outline with equal corners. Lines
    // given in both directions differ where the walk meets a tie: (1,1) on the way from 0,0 to
    // 2,1, but (1,0) on the way back.
    const Case cases[] = {
        {3, 3, 3, 3, {}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 1, 0, {{0, 0}, {1, 0}}},
        {4, 5, 4, 2, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        Canvas canvas(8, 8);
        canvas.screen.DrawLine(c.x1, c.y1, c.x2, c.y2, kInk);
        // The canvas can show just which pixels were written. The line after it compares vectors,
        // so it holds the reference walk to its order too.
        EXPECT_EQ(canvas.Written(), Points(c.pixels.begin(), c.pixels.end()));
        EXPECT_EQ(ReferenceLine(c.x1, c.y1, c.x2, c.y2), c.pixels);
    }
}

TEST(DrawLine, EveryDirectionWritesMaxDeltaPlusOnePixels)
{
    // The longer axis moves one pixel each step, so a line of 12 by -5 writes 13. From 15,15 the
    // ends stay within 3 to 27, clear of the edges, so clipping cannot change a count.
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -12; dy <= 12; ++dy)
        {
            // A line of no length draws nothing, while the formula below would ask for one pixel.
            if (dx == 0 && dy == 0)
                continue;
            Canvas canvas(32, 32);
            canvas.screen.DrawLine(15, 15, 15 + dx, 15 + dy, kInk);
            const Points written = canvas.Written();
            EXPECT_EQ(written.size(), size_t(std::max(std::abs(dx), std::abs(dy)) + 1)) << dx << "," << dy;
            EXPECT_EQ(written, OnScreen(ReferenceLine(15, 15, 15 + dx, 15 + dy), 32, 32)) << dx << "," << dy;
        }
}

TEST(DrawCircle, WorkedCases)
{
    // A negative radius is accepted and draws nothing, for the outline and for the disc.
    for (int r : {-1, -7})
    {
        Canvas canvas(16, 16);
        canvas.screen.DrawCircle(8, 8, r, kInk);
        canvas.screen.FillCircle(8, 8, r, kInk);
        EXPECT_TRUE(canvas.Written().empty());
    }
    struct Case
    {
        int radius;
        Points outline;
        Points disc;
    };
    // Radius 3 row by row, as offsets from the centre 8,8: the outline lists its columns, the disc
    // the half-width of each row. Widths of 3, 3, 5, 5, 7, 7 and 7 add up to the 37 pixels checked
    // at the end.
    Points outline3, disc3;
    for (auto [dy, xs] : std::vector<std::pair<int, std::vector<int>>>{
             {-3, {-1, 0, 1}}, {3, {-1, 0, 1}}, {-2, {-2, 2}}, {2, {-2, 2}}, {-1, {-3, 3}}, {0, {-3, 3}}, {1, {-3, 3}}})
        for (int dx : xs)
            outline3.insert({8 + dx, 8 + dy});
    for (auto [dy, half] : std::vector<std::pair<int, int>>{{-3, 1}, {3, 1}, {-2, 2}, {2, 2}, {-1, 3}, {0, 3}, {1, 3}})
        for (int dx = -half; dx <= half; ++dx)
            disc3.insert({8 + dx, 8 + dy});
    const Case cases[] = {
        {0, Set({{8, 8}}), Set({{8, 8}})},
        {1, Set({{7, 8}, {9, 8}, {8, 7}, {8, 9}}), Set({{7, 8}, {9, 8}, {8, 7}, {8, 9}, {8, 8}})},
        {3, outline3, disc3},
    };
    for (const Case& c : cases)
    {
        Canvas outline(16, 16), disc(16, 16);
        outline.screen.DrawCircle(8, 8, c.radius, kInk);
        disc.screen.FillCircle(8, 8, c.radius, kInk);
        EXPECT_EQ(outline.Written(), c.outline) << c.radius;
        EXPECT_EQ(disc.Written(), c.disc) << c.radius;
    }
    EXPECT_EQ(outline3.size(), 16u);
    EXPECT_EQ(disc3.size(), 37u);
}

TEST(DrawCircle, DistinctPixelCounts)
{
    // Indexed by radius, so the loop below must not go past 13 unless both tables grow. The canvas
    // leaves room even for radius 25, which reaches from 7 to 57 around 32, so no count is cut by
    // an edge.
    const size_t outline[] = {1, 4, 12, 16, 24, 28, 32, 40, 44, 52, 56, 64, 68, 72};
    const size_t disc[] = {1, 5, 21, 37, 61, 97, 129, 177, 221, 277, 349, 413, 489, 569};
    auto counts = [](int r) {
        Canvas a(64, 64), b(64, 64);
        a.screen.DrawCircle(32, 32, r, kInk);
        b.screen.FillCircle(32, 32, r, kInk);
        return std::make_pair(a.Written().size(), b.Written().size());
    };
    for (int r = 0; r <= 13; ++r)
        EXPECT_EQ(counts(r), std::make_pair(outline[r], disc[r])) << "radius " << r;
    EXPECT_EQ(counts(25), std::make_pair(size_t(140), size_t(2025)));
}

TEST(FillCircle, EachRowSpansTheOutline)
{
    // The expected disc is filled in from the outline that was drawn, and that outline is then
    // compared with the reference walk. Together the two checks tie the disc to the reference. Up
    // to radius 40 the shapes span 8 to 88 and fit the canvas.
    for (int r = 0; r <= 40; ++r)
    {
        Canvas outline(96, 96), disc(96, 96);
        outline.screen.DrawCircle(48, 48, r, kInk);
        disc.screen.FillCircle(48, 48, r, kInk);
        std::map<long long, std::pair<long long, long long>> spans;
        for (auto [x, y] : outline.Written())
        {
            auto [it, fresh] = spans.insert({y, {x, x}});
            it->second = {std::min(it->second.first, x), std::max(it->second.second, x)};
        }
        Points expected;
        for (auto [y, span] : spans)
            for (long long x = span.first; x <= span.second; ++x)
                expected.insert({x, y});
        EXPECT_EQ(disc.Written(), expected) << "radius " << r;
        EXPECT_EQ(outline.Written(), OnScreen(ReferenceCircle(48, 48, r), 96, 96)) << "radius " << r;
    }
}

TEST(Draw, ReplacesAllFourBytes)
{
    Canvas canvas(8, 8);
    // The background is opaque and the ink has alpha 0, so blending, or leaving the old alpha in
    // place, would give a colour that is neither of the two allowed below.
    for (CColor& c : canvas.pixels)
        c = CColor(9, 9, 9, 255);
    const CColor ink(1, 2, 3, 0);
    canvas.screen.FillRect(0, 0, 8, 8, ink);
    canvas.screen.DrawLine(0, 0, 7, 7, CColor(4, 5, 6, 7));
    canvas.screen.FillCircle(4, 4, 2, CColor(4, 5, 6, 7));
    canvas.screen.DrawRect(0, 0, 7, 7, CColor(4, 5, 6, 7));
    canvas.screen.DrawCircle(4, 4, 3, CColor(4, 5, 6, 7));
    for (const CColor& c : canvas.pixels)
        EXPECT_TRUE(c == ink || c == CColor(4, 5, 6, 7)) << std::hex << c.Packed();
    // The first pixel lies on the line and on the outline. The pixel at column 2, row 1 is missed
    // by every shape after the fill: its offset from the circles' centre is -2,-3, and at that row
    // the outline of radius 3 spans just -1 to 1.
    EXPECT_EQ(canvas.pixels[0], CColor(4, 5, 6, 7));
    EXPECT_EQ(canvas.pixels[1 * 8 + 2], ink);
}

// Clipping: on a 32 x 24 screen, every shape keeps exactly its on-screen pixels.
class DrawClipped : public ::testing::Test
{
  protected:
    // Width and height differ, so an exchange of the axes would show in the results.
    static constexpr int kW = 32, kH = 24;
};

TEST_F(DrawClipped, ShapesAcrossEveryEdgeAndCorner)
{
    // The seed is fixed, so a failure can be repeated with the same standard library. Another
    // library's distributions may turn the engine's numbers into other shapes.
    std::mt19937 random(12345);
    // Ends fall up to 40 pixels beyond the left, right and top edges and 48 beyond the bottom, so
    // shapes lie inside, across and wholly outside the screen.
    std::uniform_int_distribution<int> coordinate(-40, 72);
    std::uniform_int_distribution<int> radius(0, 45);
    for (int n = 0; n < 3000; ++n)
    {
        const int x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random), y2 = coordinate(random);
        const int r = radius(random);
        SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2 << " r " << r);
        Canvas line(kW, kH), rect(kW, kH), fill(kW, kH), circle(kW, kH), disc(kW, kH);
        line.screen.DrawLine(x1, y1, x2, y2, kInk);
        rect.screen.DrawRect(x1, y1, x2, y2, kInk);
        fill.screen.FillRect(x1, y1, x2, y2, kInk);
        circle.screen.DrawCircle(x1, y1, r, kInk);
        disc.screen.FillCircle(x1, y1, r, kInk);
        ASSERT_EQ(line.Written(), OnScreen(ReferenceLine(x1, y1, x2, y2), kW, kH));
        // Literal versions of the rectangles. The outline is two full rows and the two sides
        // without their corners; the area leaves out x2 and y2. Reversed coordinates leave the
        // loops empty, so no special case is needed for them.
        std::vector<Point> outline, area;
        for (long long x = x1; x <= x2; ++x)
            outline.insert(outline.end(), {{x, y1}, {x, y2}});
        for (long long y = y1 + 1; y <= y2 - 1; ++y)
            outline.insert(outline.end(), {{x1, y}, {x2, y}});
        for (long long y = y1; y < y2; ++y)
            for (long long x = x1; x < x2; ++x)
                area.push_back({x, y});
        ASSERT_EQ(rect.Written(), OnScreen(outline, kW, kH));
        ASSERT_EQ(fill.Written(), OnScreen(area, kW, kH));
        ASSERT_EQ(circle.Written(), OnScreen(ReferenceCircle(x1, y1, r), kW, kH));
        ASSERT_EQ(disc.Written(), OnScreen(ReferenceDisc(x1, y1, r, kW), kW, kH));
    }
}

TEST_F(DrawClipped, LinesWithOnePixelOnTheScreen)
{
    // One step of the walk lies on the screen, at each edge and corner, walked towards the screen
    // and away from it; where that step's pixel is off the screen all the same, nothing is drawn.
    struct Case
    {
        int x1, y1, x2, y2;
        Points pixels;
    };
    // From -6,10 to 0,12 the walk reaches column 0 at row 12, its one pixel on the screen. In the
    // last two cases the one column reached, 0 or 31, is met at row -1, so the expected set is
    // empty.
    const Case cases[] = {
        {-6, 5, 0, 5, Set({{0, 5}})},
        {0, 5, -6, 5, Set({{0, 5}})},
        {kW - 1, 7, kW + 8, 7, Set({{kW - 1, 7}})},
        {kW + 8, 7, kW - 1, 7, Set({{kW - 1, 7}})},
        {3, -8, 3, 0, Set({{3, 0}})},
        {3, kH - 1, 3, kH + 6, Set({{3, kH - 1}})},
        {-4, -4, 0, 0, Set({{0, 0}})},
        {kW + 4, kH + 4, kW - 1, kH - 1, Set({{kW - 1, kH - 1}})},
        {-6, 10, 0, 12, Set({{0, 12}})},
        {10, kH + 6, 12, kH - 1, Set({{12, kH - 1}})},
        {-6, -3, 0, -1, Points()},
        {kW + 5, 2, kW - 1, -1, Points()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        Canvas canvas(kW, kH);
        canvas.screen.DrawLine(c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_EQ(canvas.Written(), c.pixels);
        EXPECT_EQ(OnScreen(ReferenceLine(c.x1, c.y1, c.x2, c.y2), kW, kH), c.pixels);
    }
}

TEST_F(DrawClipped, LongShapesFarOffTheScreen)
{
    // Long enough that the walk must be skipped ahead to the screen; the reference walks it all.
    const int lines[][4] = {
        {-200000, -3, 200000, 20}, {-150000, 150001, 160000, -140000}, {5, -300000, 9, 300000},
        {-99999, 12, 99999, 12},   {31, -250000, 31, 250000},          {-70000, -70000, 70000, 70000},
        {250000, 23, -250000, 0},  {-123457, 98765, 131071, -65537},   {10, 10, 200000, 11},
    };
    for (auto& l : lines)
    {
        Canvas canvas(kW, kH);
        canvas.screen.DrawLine(l[0], l[1], l[2], l[3], kInk);
        EXPECT_EQ(canvas.Written(), OnScreen(ReferenceLine(l[0], l[1], l[2], l[3]), kW, kH))
            << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
    // Each arc touches the screen in its own way: the lowest point of the first is at row 10, the
    // right-hand edge of the second at column 20, and the third crosses the corner near the origin
    // diagonally.
    const int circles[][3] = {{16, -100000, 100010}, {-70000, 12, 70020}, {100, 100, 120}};
    for (auto& c : circles)
    {
        Canvas outline(kW, kH), disc(kW, kH);
        outline.screen.DrawCircle(c[0], c[1], c[2], kInk);
        disc.screen.FillCircle(c[0], c[1], c[2], kInk);
        const Points expectedOutline = OnScreen(ReferenceCircle(c[0], c[1], c[2]), kW, kH);
        // Makes sure that the case reaches the screen, or two empty sets would agree and prove
        // nothing.
        EXPECT_FALSE(expectedOutline.empty());
        EXPECT_EQ(outline.Written(), expectedOutline);
        EXPECT_EQ(disc.Written(), OnScreen(ReferenceDisc(c[0], c[1], c[2], kW), kW, kH));
    }
}

TEST_F(DrawClipped, ExtremeCoordinatesWriteOnlyOnScreen)
{
    // Takes a plain function pointer, which the lambdas below convert to because they capture
    // nothing, and gives each call a fresh canvas.
    auto drawn = [](void (*draw)(CScreen&)) {
        Canvas canvas(kW, kH);
        draw(canvas.screen);
        return canvas.Written();
    };
    // The exact diagonal through (0, 0) has no minor offset there: it crosses the screen on x == y.
    Points diagonal, row, all;
    // Stops at the height, the smaller side: beyond row 23 the diagonal has left the screen.
    for (int k = 0; k < kH; ++k)
        diagonal.insert({k, k});
    for (int x = 0; x < kW; ++x)
    {
        row.insert({x, 5});
        for (int y = 0; y < kH; ++y)
            all.insert({x, y});
    }
    // Differences here are 2^32 - 1, more than an int holds, so the drawing code has to widen
    // before it subtracts.
    EXPECT_EQ(drawn([](CScreen& s) { s.DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk); }), diagonal);
    // On this diagonal x + y is -1 at every step, so no pixel has both coordinates at 0 or above.
    EXPECT_EQ(drawn([](CScreen& s) { s.DrawLine(INT_MAX, INT_MIN, INT_MIN, INT_MAX, kInk); }), Points());
    EXPECT_EQ(drawn([](CScreen& s) { s.DrawLine(INT_MIN, 5, INT_MAX, 5, kInk); }), row);
    // The edges lie at the ends of the int range, so the outline shows nothing, while the fill
    // after it covers the whole screen.
    EXPECT_EQ(drawn([](CScreen& s) { s.DrawRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk); }), Points());
    EXPECT_EQ(drawn([](CScreen& s) { s.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk); }), all);
    // The lowest row of this circle is INT_MIN + INT_MAX = -1, one above the screen.
    EXPECT_EQ(drawn([](CScreen& s) { s.DrawCircle(INT_MAX, INT_MIN, INT_MAX, kInk); }), Points());
    EXPECT_EQ(drawn([](CScreen& s) { s.FillCircle(INT_MIN, INT_MIN, 5, kInk); }), Points());
}

TEST_F(DrawClipped, LargeCirclesAtRandomKeepTheWalksPixels)
{
    // Centres about a radius away from the screen, so that the arc crosses it anywhere.
    std::mt19937 random(777);
    for (int n = 0; n < 120; ++n)
    {
        // The radius is held to 20000 because the reference walks the whole circle for each of the
        // 120 cases.
        const int r = std::uniform_int_distribution<int>(50, 20000)(random);
        const double angle = std::uniform_real_distribution<double>(0, 6.2832)(random);
        // Steps back from the middle of the screen, 16,12, by the radius in a random direction,
        // then shifts by up to 20. At angle 0 and radius 1000 the centre is near -984,12 and the
        // right-hand edge near the middle.
        const int cx = int(16 - r * std::cos(angle)) + std::uniform_int_distribution<int>(-20, 20)(random);
        const int cy = int(12 - r * std::sin(angle)) + std::uniform_int_distribution<int>(-20, 20)(random);
        SCOPED_TRACE(::testing::Message() << cx << "," << cy << " r " << r);
        Canvas outline(kW, kH), disc(kW, kH);
        outline.screen.DrawCircle(cx, cy, r, kInk);
        disc.screen.FillCircle(cx, cy, r, kInk);
        ASSERT_EQ(outline.Written(), OnScreen(ReferenceCircle(cx, cy, r), kW, kH));
        ASSERT_EQ(disc.Written(), OnScreen(ReferenceDisc(cx, cy, r, kW), kW, kH));
    }
}

TEST_F(DrawClipped, DiscRowsWhoseHalfWidthIsAnExactRoot)
{
    // The disc's rows at distance j from the centre beyond its octant's walk are as wide as the
    // square root of r^2 - j (j - 1) - 1. Where that is a perfect square (a power of 4 among them),
    // the root must come out exact, or the row loses its end pixels: here one of them is on the
    // screen, in the bottom-left and in the top-right corner.
    int checked = 0;
    for (long long r = 2; r <= 520; ++r)
        for (long long j = 1; j <= r; ++j)
        {
            // The largest square that fits the row: a pixel at offset a belongs to it while a^2 +
            // j (j - 1) < r^2. With r = 4 and j = 3 this is 16 - 6 - 1 = 9, so the half-width is
            // exactly 3.
            const long long m = r * r - j * (j - 1) - 1;
            const long long half = std::llround(std::sqrt(double(m)));
            // Keeps just the perfect squares, checked by multiplying back in integers, and drops
            // rows wider than their distance from the centre, which belong to the other part of
            // the octant's walk.
            if (m <= 0 || half * half != m || half > j)
                continue;
            // The first centre puts the left end of the row j above it at 30,21, and the second
            // puts the right end of the row j below it at 1,2. With r = 4 and j = 3 the first
            // centre is 33,24. A root one too small would lose that pixel.
            for (auto [cx, cy] : {std::pair<long long, long long>{kW - 2 + half, kH - 3 + j}, {1 - half, 2 - j}})
            {
                SCOPED_TRACE(::testing::Message() << cx << "," << cy << " r " << r);
                Canvas disc(kW, kH);
                disc.screen.FillCircle(int(cx), int(cy), int(r), kInk);
                ASSERT_EQ(disc.Written(), OnScreen(ReferenceDisc(cx, cy, r, kW), kW, kH));
                ++checked;
            }
        }
    // Shows that the filter above let enough cases through for the test to mean something.
    EXPECT_GT(checked, 100);
}

// The outline's closed form: j(i) is the largest j with i^2 + j (j - 1) < r^2; the outline is the
// points (i, j(i)) with i <= j(i), and their images under exchange and change of sign of the
// offsets. -1 where no j is left.
long long OutlineJ(unsigned long long i, unsigned long long r)
{
    // At i = r nothing is left under the square, and beyond it the unsigned subtraction below
    // would wrap round.
    if (i >= r)
        return -1;
    const unsigned long long m = r * r - i * i;
    // The floating root is a first guess, and the two loops settle it in integers. For r = 3 and i
    // = 1, m is 8 and the guess 2; since 3 * 2 < 8 it rises to 3, and 4 * 3 stops it there.
    unsigned long long j = (unsigned long long)std::sqrt((long double)m);
    while (j > 0 && j * (j - 1) >= m)
        --j;
    while ((j + 1) * j < m)
        ++j;
    return (long long)j;
}

bool OnOutline(long long a, long long b, long long r)
{
    // One test for each half of a quadrant: the point as it is, or with its offsets exchanged.
    // Both offsets must come in as absolute values.
    return (b == OutlineJ(a, r) && a <= b) || (a == OutlineJ(b, r) && b <= a);
}

// The half-width of the disc's row at distance b: its outline's farthest pixel.
long long DiscHalfWidth(long long b, long long r)
{
    // Near the middle rows the outline has its farthest pixel at the exchanged point, so j(b) is
    // the width itself. For r = 3 the row at distance 1 has half-width j(1) = 3.
    if (b <= OutlineJ(b, r))
        return OutlineJ(b, r);
    // Nearer the top several columns can share the row. j does not grow as a grows, so halving the
    // range works: for r = 3 and b = 3 it settles on a = 1, since j(1) is 3 and j(2) is 2.
    long long low = 0, high = b; // the largest a with j(a) >= b
    while (low < high)
    {
        // Rounds up, because low = middle would make no progress when the range is two wide and
        // the middle rounded down.
        const long long middle = (low + high + 1) / 2;
        if (OutlineJ(middle, r) >= b)
            low = middle;
        else
            high = middle - 1;
    }
    // If the outline has no pixel at this distance the result is -1, which no absolute offset can
    // be within, so the row counts as empty.
    return OutlineJ(low, r) == b ? low : -1;
}

TEST_F(DrawClipped, HugeCirclesAgreeWithTheClosedForm)
{
    // Leaves a margin below INT_MAX so that centres such as big + 10 still fit an int when they
    // are passed to the drawing calls.
    const long long big = INT_MAX - 100;
    // How far the circle's 45-degree point lies from its centre along each axis: the radius
    // divided by the square root of 2.
    const long long diagonal = (long long)(2000000000 / std::sqrt(2.0L));
    // Centre, radius, and whether the outline crosses the screen.
    const long long circles[][4] = {
        {16, big + 10, big, 1},                        // the top of the circle crosses the screen
        {-big + 20, 12, big, 1},                       // its right-hand edge
        {16 + diagonal, 12 + diagonal, 2000000000, 1}, // where it meets the diagonal
        {10 - diagonal, 30 - diagonal, 2000000000, 1},
        {16, 12, INT_MAX, 0},                 // the screen deep inside
        {1000000000, 1000000000, INT_MAX, 0}, // inside, off the centre
        {-1000000, 7, 1000000 + 5, 1},
    };
    for (auto& c : circles)
    {
        const long long cx = c[0], cy = c[1], r = c[2];
        const bool crosses = c[3] != 0;
        SCOPED_TRACE(::testing::Message() << cx << "," << cy << " r " << r);
        Points outline, area;
        // Asks the closed form about each pixel of the screen instead of walking the circle, whose
        // octant alone would take more than a billion steps at these radii.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const long long a = std::llabs(x - cx), b = std::llabs(y - cy);
                if (OnOutline(a, b, r))
                    outline.insert({x, y});
                if (b <= r && a <= DiscHalfWidth(b, r))
                    area.insert({x, y});
            }
        // Checks the expected sets against the table before anything is drawn, so a centre that
        // misses the screen cannot pass unnoticed.
        EXPECT_EQ(outline.empty(), !crosses);
        EXPECT_FALSE(area.empty());
        Canvas drawn(kW, kH), filled(kW, kH);
        drawn.screen.DrawCircle(int(cx), int(cy), int(r), kInk);
        filled.screen.FillCircle(int(cx), int(cy), int(r), kInk);
        EXPECT_EQ(drawn.Written(), outline);
        EXPECT_EQ(filled.Written(), area);
    }
}

TEST(Draw, IntoABufferOfTheCallers)
{
    // No window: the screen draws into the caller's buffer.
    const std::unique_ptr<CColor[]> buffer(new CColor[20 * 10]);
    CScreen screen;
    screen.DrawInto(buffer.get(), 20, 10);
    EXPECT_EQ((std::pair<int, int>(screen.width, screen.height)), (std::pair<int, int>(20, 10)));
    EXPECT_EQ(screen.window, nullptr);
    // Without a pitch of the caller's the rows are tight, four bytes to a pixel.
    EXPECT_EQ(screen.pitch, 20 * 4);
    screen.FillRect(0, 0, 20, 10, kInk);
    screen.DrawLine(0, 0, 19, 9, CColor(1, 2, 3));
    // The line includes both of its ends, here the first and the last pixel of the buffer. The top
    // right corner, index 19, is off the line and keeps the fill's colour.
    EXPECT_EQ(buffer[0], CColor(1, 2, 3));
    EXPECT_EQ(buffer[20 * 10 - 1], CColor(1, 2, 3));
    EXPECT_EQ(buffer[19], kInk);
}

TEST(Draw, IntoRowsPitchBytesApart)
{
    // Rows further apart than the screen is wide, by a count of bytes that is no whole pixel, as an
    // SDL surface's may be: every shape lands where it does in tight rows, and the bytes between
    // the rows stay as they were.
    constexpr int kW = 31, kH = 17, kPitch = (kW + 7) * 4 + 2;
    std::mt19937 random(5);
    // Gives -size to 2 * size - 1, so shapes begin and end up to about one screen beyond each
    // edge. The radius below starts at -2, which brings in circles that draw nothing.
    auto coordinate = [&random](int size) { return int(random() % unsigned(3 * size)) - size; };
    for (int shape = 0; shape < 300; ++shape)
    {
        const int x1 = coordinate(kW), y1 = coordinate(kH), x2 = coordinate(kW), y2 = coordinate(kH);
        const int radius = int(random() % 40) - 2;
        // The shape's number picks the call, so each of the five is drawn 60 times. The same
        // lambda draws on both screens, with the same coordinates.
        auto draw = [&](CScreen& screen) {
            switch (shape % 5)
            {
            case 0:
                return screen.DrawRect(x1, y1, x2, y2, kInk);
            case 1:
                return screen.FillRect(x1, y1, x2, y2, kInk);
            case 2:
                return screen.DrawLine(x1, y1, x2, y2, kInk);
            case 3:
                return screen.DrawCircle(x1, y1, radius, kInk);
            default:
                return screen.FillCircle(x1, y1, radius, kInk);
            }
        };
        SCOPED_TRACE(::testing::Message() << "shape " << shape);
        std::vector<CColor> tight(size_t(kW) * kH, CColor(0u));
        CScreen tightScreen;
        tightScreen.DrawInto(tight.data(), kW, kH);
        draw(tightScreen);
        // The gaps hold 0xEE and the pixels start at zero like the tight buffer, so the rows can
        // be compared whole and a write into a gap shows as a changed byte.
        std::vector<uint8_t> bytes(size_t(kPitch) * kH, 0xEE);
        for (int y = 0; y < kH; ++y)
            std::fill_n(bytes.begin() + ptrdiff_t(y) * kPitch, kW * 4, 0);
        CScreen pitched;
        pitched.DrawInto(reinterpret_cast<CColor*>(bytes.data()), kW, kH, kPitch);
        draw(pitched);
        for (int y = 0; y < kH; ++y)
        {
            // The two buffers are stepped differently: this one by bytes of pitch, the tight one
            // by pixels of width.
            const uint8_t* row = bytes.data() + size_t(y) * kPitch;
            ASSERT_EQ(std::memcmp(row, tight.data() + size_t(y) * kW, kW * 4), 0) << "row " << y;
            ASSERT_TRUE(std::all_of(row + kW * 4, row + kPitch, [](uint8_t b) { return b == 0xEE; })) << "row " << y;
        }
    }
}

TEST(Draw, WithoutAFramebufferNothingHappens)
{
    // The size is set by hand and DrawInto is not called, so pixels stays null while the
    // coordinates are in range. A shape that tested just the bounds would write through the null
    // pointer.
    CScreen screen;
    screen.width = 16;
    screen.height = 16;
    screen.DrawRect(0, 0, 5, 5, kInk);
    screen.FillRect(0, 0, 5, 5, kInk);
    screen.DrawLine(0, 0, 5, 5, kInk);
    screen.DrawCircle(5, 5, 3, kInk);
    screen.FillCircle(5, 5, 3, kInk);
    EXPECT_EQ(screen.pixels, nullptr);
}

} // namespace
