// SPDX-License-Identifier: Zlib
// The pictures that tga_convert reads and writes beside TGA: PNG, JPEG and BMP, told apart by
// their first bytes, and what it does to a picture on the way (fit it to a size, make a light map
// of it). Every failure ends the program with one line, as the toolkit's do.
#pragma once

#include <zorv/Image.h>

#include <cstdint>

// How a picture came from its file: at eighths / 8 of the size of the upright picture it stores,
// width x height. Each of its pixels stands for 8 / eighths of the stored picture's, from the
// top-left corner on, so that where a size was rounded up its last pixel stands for less; where
// turning it upright put that pixel first, shiftX or shiftY (in eighths of a pixel) says how much
// further on the stored picture begins in it.
struct Scaling
{
    int width;
    int height;
    int eighths;
    int shiftX;
    int shiftY;
};

// Reads the picture at path: PNG, JPEG or BMP by their signatures, TGA otherwise (TGA has none).
// A file its reader refuses ends the program with "<PNG|JPEG|BMP|TGA> <path> : Wrong format", one
// larger than a TGA can hold with "... : Wrong size", one larger than memory with
// "... : Out of memory"; a file that ends early with the file service's line. A picture that is to
// be fitted to coverWidth x coverHeight may come smaller than it is, as long as it still covers
// that size, upright: a JPEG is decoded at the smallest of libjpeg's scales (n / 8) that does;
// scaling, where given, says how it came. 0 x 0 for the full size.
Image LoadPicture(const char* path, int coverWidth = 0, int coverHeight = 0, Scaling* scaling = nullptr);

// Lowers the most pixels that a picture LoadPicture reads may have, from a TGA's 65535 x 65535: a
// picture of more ends with "<kind> <path> : Wrong size" before its pixels take memory. The fuzz
// target sets it, so that a picture's memory tells a bomb from a legitimately large one.
void LimitPicturePixels(uint64_t pixels);

// Writes the picture as an 8-bit RGBA PNG, row by row, through the file service.
void SavePng(const char* path, const Image& picture);

// The picture scaled and cropped to fill width x height exactly: the largest part of it with that
// shape, centred, at least one pixel across and down, resampled with a Lanczos filter as Pillow's
// ImageOps.fit does with LANCZOS (Resample.h). Of a picture that came smaller than it was, the
// part of the whole picture that scaling says. Throws std::bad_alloc where memory runs out.
Image Fit(const Image& picture, int width, int height, const Scaling* scaling = nullptr);
// Makes each pixel its luminance, in grey (so in the red channel that a light map uses), opaque.
void MakeLight(Image& picture);
