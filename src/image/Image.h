// SPDX-License-Identifier: Zlib
/// @file
/// An image in memory that owns its pixels: the shape in which images pass between the parts of
/// a program, made new or from the array that CTga::Load returns.
#pragma once

#include <zorv/CColor.h>
#include <zorv/Error.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/// width x height colours, row-major, top row first: the pixel (x, y) is pixels[x + y * width],
/// each row directly after the one above it. The image owns its pixels and releases them with
/// delete[] when it goes. Many threads may read one image at once; one at a time writes it.
struct Image
{
    /// An image of no pixels.
    Image() = default;
    /// An image of width x height opaque black pixels. A side below 0 ends the program with
    /// "Image <width>x<height> : Wrong size", and an image larger than the memory left with
    /// "Image <width>x<height> : Out of memory" (TryMake is its recoverable twin).
    Image(int width, int height);
    /// Image(width, height)'s recoverable twin: *image is the new image, or as it was after a
    /// failure.
    static Error TryMake(int width, int height, Image* image);
    /// Takes an array of width x height colours made with new[], such as CTga::Load returns.
    Image(CColor* pixels, int width, int height) : pixels(pixels), width(width), height(height) {}

    /// The pixel at column x of row y, which must lie in the image.
    CColor& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    /// The pixel at column x of row y, which must lie in the image.
    const CColor& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    std::unique_ptr<CColor[]> pixels; ///< The first pixel of the top row; null for no pixels.
    int width = 0;                    ///< Pixels per row.
    int height = 0;                   ///< Rows.
};

/// Limits of one load, for a program that reads its users' files and decides what it can afford.
/// They come beside the format's own (65535 x 65535 for a TGA) and the process-wide default of
/// the other decoders (CCodecs::LimitPixels). 0 is no limit of the load's own.
struct LoadLimits
{
    /// The most pixels the image may have: more fails with "Wrong size" before they take memory.
    uint64_t pixels = 0;
    /// The most bytes that the image and the rows a decoder keeps before it may take: more fails
    /// with "Out of memory".
    uint64_t bytes = 0;
};

/// How a decoded image relates to the image its file stores, for a decoder that may decode at a
/// smaller scale (a JPEG's DCT scaling) and for Fit, which crops and resamples the pixels decoded.
///
/// The image was decoded at eighths / 8 of the size of the upright image its file stores, width x
/// height. Each decoded pixel stands for 8 / eighths of the stored ones, from the top-left corner
/// on, so where a size was rounded up, the last pixel stands for less. Where turning the image
/// upright put that pixel first, shiftX or shiftY (in eighths of a pixel) says how much later the
/// stored image begins in it.
struct Scaling
{
    int width;   ///< The stored image's width, upright.
    int height;  ///< The stored image's height, upright.
    int eighths; ///< The scale of the decoding, in eighths: 8 for the whole size.
    int shiftX;  ///< Where the stored image begins across, in eighths of a decoded pixel.
    int shiftY;  ///< Where the stored image begins down, in eighths of a decoded pixel.
};
