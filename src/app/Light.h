// Light compositing: a background lit by the red channel of a light map.
#pragma once

#include <zorv/CColor.h>

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// An image as the loader returns it: width x height pixels, top row first.
struct ImageView
{
    const CColor* pixels;
    int width;
    int height;
};

// out[i] is background[i] with blue, green and red each times light[i].r / 255, truncated, and
// the background's alpha. The fastest form this CPU runs; all forms give the same bytes.
void LightSpan(const CColor* background, const CColor* light, CColor* out, int count);

// Writes the kFrameWidth x kFrameHeight frame, whose rows are frameWidth apart. Each image is
// anchored at the top-left corner and cropped; where the background has no pixel the frame is
// opaque black, and where the light has none it is black with the background's alpha.
void ComposeLight(ImageView background, ImageView light, CColor* frame, int frameWidth);

// One way of computing LightSpan, for tests and benchmarks to run each.
struct LightSpanPath
{
    using Function = void (*)(const CColor* background, const CColor* light, CColor* out, int count);
    const char* name;
    Function span;
};
// The paths this CPU can run, plain C++ first.
int LightSpanPaths(const LightSpanPath** paths);
