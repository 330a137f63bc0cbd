// SPDX-License-Identifier: Zlib
// How a decoded image relates to the image its file stores, for a decoder that may decode at a
// smaller scale (a JPEG's DCT scaling) and for Fit, which crops and resamples the pixels decoded.
#pragma once

// The image was decoded at eighths / 8 of the size of the upright image its file stores, width x
// height.
// Each decoded pixel stands for 8 / eighths of the stored ones, from the top-left corner on, so
// where a size was rounded up, the last pixel stands for less. Where turning the image upright put
// that pixel first, shiftX or shiftY (in eighths of a pixel) says how much later the stored image
// begins in it.
struct Scaling
{
    int width;
    int height;
    int eighths;
    int shiftX;
    int shiftY;
};
