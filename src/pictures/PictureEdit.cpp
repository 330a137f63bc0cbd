// SPDX-License-Identifier: Zlib
// What tga_convert does to a picture on the way: fit it to a size, make a light map of it.
#include "Picture.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cstdint>

Image Fit(const Image& picture, int width, int height)
{
    // The largest part of the picture with the shape of width x height, centred, in the
    // picture's fractions: the crop that Pillow's ImageOps.fit takes.
    const double sourceRatio = double(picture.width) / picture.height;
    const double targetRatio = double(width) / height;
    double cropWidth = picture.width, cropHeight = picture.height;
    if (sourceRatio > targetRatio)
        cropWidth = targetRatio * picture.height;
    else if (sourceRatio < targetRatio)
        cropHeight = picture.width / targetRatio;
    const double left = (picture.width - cropWidth) / 2, top = (picture.height - cropHeight) / 2;

    Image fitted;
    fitted.width = width;
    fitted.height = height;
    fitted.pixels.reset(new CColor[size_t(width) * size_t(height)]);
    // Four bytes a pixel, alpha the fourth (CColor's blue, green, red, alpha): colour is weighed
    // by its alpha as it is resampled.
    stbir_resize_region(picture.pixels.get(), picture.width, picture.height, picture.width * 4, fitted.pixels.get(),
                        width, height, width * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                        STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr,
                        float(left / picture.width), float(top / picture.height),
                        float((left + cropWidth) / picture.width), float((top + cropHeight) / picture.height));
    return fitted;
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
