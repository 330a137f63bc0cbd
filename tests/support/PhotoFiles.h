// SPDX-License-Identifier: Zlib
// Photo-like pictures made at run time, and their files in each kind that the decoders read: for
// the tests of loads on many threads and for the benchmarks. JPEG and PNG through libjpeg and
// libpng, BMP byte by byte.
#pragma once

#include "TgaFixture.h"

#include <zorv/Image.h>

#include <cstdint>

// A picture of width x height that compresses as a photo does: smooth gradients, hard edges and
// grain, different for each seed; opaque, or with an alpha that varies where alpha is set.
Image MakePhoto(int width, int height, uint32_t seed, bool alpha = false);
// The picture as a baseline JPEG of that quality, 4:2:0; with an EXIF block that records
// orientation (2 to 8) where it is not 0, so that a reader turns it upright.
Bytes JpegOf(const Image& image, int quality, int orientation = 0);
// The picture as an 8-bit RGBA PNG, Adam7-interlaced where interlaced is set.
Bytes PngOf(const Image& image, bool interlaced);
// The picture as a 24-bit BMP, bottom-up, its rows padded to 4 bytes.
Bytes BmpOf(const Image& image);
// The picture as a 24-bit uncompressed TGA, bottom-up: the kind a load widens to 32 bits.
Bytes Tga24Of(const Image& image);
