// SPDX-License-Identifier: Zlib
// What tga_convert does to an image on the way: fit it to a size, make a light map of it.
#include "edit/Edit.h"
#include "edit/Resample.h"

#include <algorithm>
#include <cstdint>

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

void MakeLight(Image& image)
{
    const size_t count = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < count; ++i)
    {
        const CColor c = image.pixels[i];
        // ITU-R 601 luma in 16-bit fixed point, rounded: as Pillow's convert("L") has it.
        const uint8_t luma = uint8_t((c.r * 19595u + c.g * 38470u + c.b * 7471u + 0x8000u) >> 16);
        image.pixels[i] = CColor(luma, luma, luma);
    }
}
