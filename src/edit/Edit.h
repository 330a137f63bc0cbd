// SPDX-License-Identifier: Zlib
// What tga_convert does to an image on the way: fit it to a size, make a light map of it.
#pragma once

#include "image/Scaling.h"
#include <zorv/Image.h>

// The image scaled and cropped to fill width x height exactly: the largest part of it with that
// shape, centred, at least one pixel across and down, resampled with a Lanczos filter as Pillow's
// ImageOps.fit does with LANCZOS (edit/Resample.h). Of an image decoded smaller than it is stored, the
// part of the whole image that scaling says. Throws std::bad_alloc where memory runs out.
Image Fit(const Image& image, int width, int height, const Scaling* scaling = nullptr);
// Makes each pixel its luminance, in grey (so in the red channel that a light map uses), opaque.
void MakeLight(Image& image);
