// SPDX-License-Identifier: Zlib
// The image files that tga_convert and the web page read and write beside TGA: PNG, JPEG and BMP,
// told apart by their first bytes. Every failure ends the program with one line, as the toolkit's
// do.
#pragma once

#include "image/Scaling.h"
#include <zorv/Image.h>

#include <cstdint>

// Reads the image file at path: PNG, JPEG or BMP by their signatures, TGA otherwise (TGA has
// none). A file its reader refuses ends the program with "<PNG|JPEG|BMP|TGA> <path> : Wrong
// format", one larger than a TGA can hold with "... : Wrong size", one larger than memory with
// "... : Out of memory"; a file that ends early with the file service's line. An image that is to
// be fitted to coverWidth x coverHeight may come smaller than it is, as long as it still covers
// that size, upright: a JPEG is decoded at the smallest of libjpeg's scales (n / 8) that does;
// scaling, where given, says how it was decoded. 0 x 0 for the full size.
Image LoadImageFile(const char* path, int coverWidth = 0, int coverHeight = 0, Scaling* scaling = nullptr);

// Lowers the most pixels that an image LoadImageFile reads may have, from a TGA's 65535 x 65535:
// an image of more ends with "<kind> <path> : Wrong size" before its pixels take memory. The fuzz
// target sets it, so that an image's memory tells a bomb from a legitimately large one.
void LimitImagePixels(uint64_t pixels);

// Writes the image as an 8-bit RGBA PNG, row by row, through the file service.
void SavePng(const char* path, const Image& image);
