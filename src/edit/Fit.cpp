// SPDX-License-Identifier: Zlib
// An image fitted to a size: the crop that Pillow's ImageOps.fit takes, resampled.
#include <zorv/Fit.h>

#include "edit/Resample.h"

#include <algorithm>
#include <cstdint>
#include <new>

Image Fit(const Image& image, int width, int height, const Scaling* scaling)
{
    const Scaling whole = {image.width, image.height, 8, 0, 0};
    if (scaling == nullptr)
        scaling = &whole;
    // The largest part of the whole image with the shape of width x height, centred: the crop
    // that Pillow's ImageOps.fit takes, in exact fractions, and never narrower than one pixel.
    const int64_t wholeWidth = scaling->width, wholeHeight = scaling->height;
    resample::Extent across = {0, wholeWidth, 1}, down = {0, wholeHeight, 1};
    auto cut = [](int64_t side, int64_t wanted, int64_t per) {
        // wanted / per pixels of side, at least one, centred: in halves of 1 / per, so that the
        // start, (side - length) / 2, is a whole number of them.
        const int64_t length = std::max(wanted, per);
        return resample::Extent{side * per - length, 2 * length, 2 * per};
    };
    if (wholeWidth * height > width * wholeHeight)
        across = cut(wholeWidth, width * wholeHeight, height);
    else if (wholeWidth * height < width * wholeHeight)
        down = cut(wholeHeight, height * wholeWidth, width);
    // The same part in the pixels decoded: a whole pixel is eighths / 8 of one of them, shifted.
    auto scaled = [eighths = scaling->eighths](const resample::Extent& extent, int shift) {
        return resample::Extent{extent.start * eighths + shift * extent.denominator, extent.length * eighths,
                                extent.denominator * 8};
    };
    return resample::Resample(image, scaled(across, scaling->shiftX), scaled(down, scaling->shiftY), width, height);
}

Error TryFit(const Image& image, int width, int height, Image* fitted, const Scaling* scaling)
{
    try
    {
        *fitted = Fit(image, width, height, scaling);
        return Error();
    }
    catch (const std::bad_alloc&)
    {
        Error error;
        error.kind = ErrorKind::kMemory;
        error.line = "Out of memory";
        return error;
    }
}
