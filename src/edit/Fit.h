// SPDX-License-Identifier: Zlib
/// @file
/// An image fitted to a size: scaled and cropped to fill it, as a photo becomes the demo's
/// background (tga_convert --fit 640x480).
#pragma once

#include <zorv/Error.h>
#include <zorv/Image.h>

/// The image scaled and cropped to fill width x height exactly: the largest part of it with that
/// shape, centred, at least one pixel across and down. It is resampled with a Lanczos filter of
/// three lobes, as Pillow's ImageOps.fit does with LANCZOS, colour weighed by alpha. Of an image
/// decoded smaller than it is stored (CCodecs::Load with a size to cover), the part of the whole
/// image that scaling says. Throws std::bad_alloc where memory runs out. Fits may run on many
/// threads at once, of one image too.
/// @param width, height 1 or more each.
Image Fit(const Image& image, int width, int height, const Scaling* scaling = nullptr);

/// Fit's recoverable twin: *fitted is the image, or as it was after a failure, which is
/// "Out of memory" alone.
Error TryFit(const Image& image, int width, int height, Image* fitted, const Scaling* scaling = nullptr);
