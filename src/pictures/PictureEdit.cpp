// SPDX-License-Identifier: Zlib
// What tga_convert does to a picture on the way: fit it to a size, make a light map of it.
#include "Picture.h"
#include "Resample.h"

#include <algorithm>
#include <cstdint>

Image Fit(const Image& picture, int width, int height)
{
    // The largest part of the picture with the shape of width x height, centred: the crop that
    // Pillow's ImageOps.fit takes, in exact fractions, and never narrower than one pixel.
    const int64_t sourceWidth = picture.width, sourceHeight = picture.height;
    resample::Extent across = {0, sourceWidth, 1}, down = {0, sourceHeight, 1};
    auto cut = [](int64_t side, int64_t wanted, int64_t per) {
        // wanted / per pixels of side, at least one, centred: in halves of 1 / per, so that the
        // start, (side - length) / 2, is a whole number of them.
        const int64_t length = std::max(wanted, per);
        return resample::Extent{side * per - length, 2 * length, 2 * per};
    };
    if (sourceWidth * height > width * sourceHeight)
        across = cut(sourceWidth, width * sourceHeight, height);
    else if (sourceWidth * height < width * sourceHeight)
        down = cut(sourceHeight, height * sourceWidth, width);
    return resample::Resample(picture, across, down, width, height);
}

void MakeLight(Image& picture)
{
    const size_t count = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < count; ++i)
    {
        const CColor c = picture.pixels[i];
        // ITU-R 601 luma in 16-bit fixed point, rounded: as Pillow's convert("L") has it.
        const uint8_t luma = uint8_t((c.r * 19595u + c.g * 38470u + c.b * 7471u + 0x8000u) >> 16);
        picture.pixels[i] = CColor(luma, luma, luma);
    }
}
