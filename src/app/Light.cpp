// Light compositing, every frame, with no allocation and no library call.
#include "app/Light.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// floor(p / 255) for every p from 0 to 255 * 255, without a division.
static inline uint32_t DivideBy255(uint32_t p) { return (p * 0x8081u) >> 23; }

void LightSpan(const CColor* background, const CColor* light, CColor* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const CColor b = background[i];
        const uint32_t l = light[i].r;
        out[i] = CColor(uint8_t(DivideBy255(b.r * l)), uint8_t(DivideBy255(b.g * l)),
                        uint8_t(DivideBy255(b.b * l)), b.a);
    }
}

// The columns of row y that an image has within the frame: 0 past its last row.
static int ColumnsOnRow(ImageView image, int y)
{
    return y < image.height ? std::min(image.width, kFrameWidth) : 0;
}

void ComposeLight(ImageView background, ImageView light, CColor* frame, int frameWidth)
{
    for (int y = 0; y < kFrameHeight; ++y)
    {
        CColor* out = frame + size_t(y) * size_t(frameWidth);
        const int backgroundColumns = ColumnsOnRow(background, y);
        const int litColumns = std::min(backgroundColumns, ColumnsOnRow(light, y));
        const CColor* backgroundRow = background.pixels + size_t(y) * size_t(background.width);
        if (litColumns > 0)
            LightSpan(backgroundRow, light.pixels + size_t(y) * size_t(light.width), out, litColumns);
        for (int x = litColumns; x < backgroundColumns; ++x)
            out[x] = CColor(0, 0, 0, backgroundRow[x].a);
        std::fill(out + backgroundColumns, out + kFrameWidth, CColor());
    }
}
