// SPDX-License-Identifier: Zlib
// Resampling a part of an image to a size: a Lanczos filter (three lobes) in two separable passes
// of 8-bit pixels, across then down, with integer weights. With AVX2 where the CPU has it (chosen
// once, with GCC or Clang), or in plain C++; every SIMD variant gives the same pixels.
#pragma once

#include <zorv/Image.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Our own, not a library's: Debian's stb_image_resize works in floats, several times slower, and
// takes its crop in 32-bit floats, where a thousandth of a pixel is none. These are Pillow's
// weights, rounding and passes, so that --fit lands on what ImageOps.fit makes, but for the
// rounding of its crop.
namespace resample {

// The weights have 22 fraction bits: 255 times their sum, and the half added for the rounding,
// stay within 31 bits.
constexpr int kWeightBits = 22;

// A part of a row or a column of the image: from start to start + length, in pixels, where each
// is an exact fraction of the one denominator. A length is at least one pixel.
struct Extent
{
    int64_t start;
    int64_t length;
    int64_t denominator;
};

// The weights of one pass, for each pixel it makes: the first source pixel it weighs, how many,
// and their weights, at taps * pixel on. Each pixel is the weighed sum plus a half, shifted down by
// kWeightBits and clamped to 0..255.
struct Weights
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int32_t> weights;
    int taps = 0;
};

// The weights that make size pixels of the part extent of sourceSize pixels: the filter centred on
// each made pixel's centre, widened by the scale where it shrinks, and cut where the source ends,
// the rest weighing one in all. Each is its value over their sum, times 2^kWeightBits, rounded to
// the nearest (halves away from zero), so that they sum to one within half a unit each.
Weights WeightsFor(int sourceSize, const Extent& extent, int size);

struct ResampleVariant
{
    // One row across: each of the pixels that weights makes, from a row of source pixels.
    using Across = void (*)(const CColor* row, CColor* out, const Weights& weights);
    // One row down: width pixels, each from the pixels at its column in count rows, weighed by
    // weights[0..count).
    using Down = void (*)(const CColor* const* rows, const int32_t* weights, int count, CColor* out, int width);
    const char* name; // "plain" or "avx2"
    Across across;
    Down down;
};

// The SIMD variants this CPU runs: plain C++ first, the fastest last.
int ResampleVariants(const ResampleVariant** variants);

// The fastest of them.
const ResampleVariant& Resampling();

// The part across x down of the image, width x height pixels, made with the fastest variant: across
// first, into rows of 8-bit pixels (only the rows that the pass down weighs), then down. Colour
// is weighed by alpha: each source pixel's colour is multiplied by its alpha (rounded to 8 bits)
// before it is weighed, and each made pixel's divided by its alpha after (truncated; kept where
// alpha is 0 or 255). Where the part is the whole image at its own size, a copy. Throws
// std::bad_alloc where memory runs out.
Image Resample(const Image& image, const Extent& across, const Extent& down, int width, int height);

} // namespace resample
