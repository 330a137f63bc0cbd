// SPDX-License-Identifier: Zlib
// The pictures that tga_convert reads and writes beside TGA: PNG, JPEG and BMP, told apart by
// their first bytes, and what it does to a picture on the way (fit it to a size, make a light map
// of it). Every failure ends the program with one line, as the toolkit's do.
#pragma once

#include <zorv/CColor.h>

#include <memory>

// A picture in memory: width x height colours, row-major, top row first.
struct Picture
{
    std::unique_ptr<CColor[]> pixels;
    int width = 0;
    int height = 0;
};

// Reads the picture at path: PNG, JPEG or BMP by their signatures, TGA otherwise (TGA has none).
// A file its reader refuses ends the program with "<PNG|JPEG|BMP|TGA> <path> : Wrong format", one
// larger than a TGA can hold with "... : Wrong size", one larger than memory with
// "... : Out of memory"; a file that ends early with the file service's line.
Picture LoadPicture(const char* path);

// Writes the picture as an 8-bit RGBA PNG, row by row, through the file service.
void SavePng(const char* path, const Picture& picture);

// The picture scaled and cropped to fill width x height exactly: the largest part of it with that
// shape, centred, resampled with a Catmull-Rom filter.
Picture Fit(const Picture& picture, int width, int height);
// Makes each pixel its luminance, in grey (so in the red channel that a light map uses), opaque.
void MakeLight(Picture& picture);
