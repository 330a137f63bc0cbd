// SPDX-License-Identifier: Zlib
// Light compositing: the arithmetic, exactly, and images of other sizes cropped and padded.
#include <zorv/Light.h>

#include "TestSupport.h"
#include "edit/LightVariants.h"

#include <cstring>

namespace {

CColor Lit(CColor background, uint8_t light)
{
    const CColor lightPixel(light, 77, 99, 11);
    CColor out;
    LightSpan(&background, &lightPixel, &out, 1);
    return out;
}

TEST(LightSpan, Arithmetic)
{
    struct Case
    {
        uint8_t value, light, expected;
    };
    const Case cases[] = {{255, 128, 128}, {255, 1, 1}, {1, 254, 0},     {100, 128, 50},  {200, 100, 78},
                          {255, 255, 255}, {0, 255, 0}, {254, 254, 253}, {128, 255, 128}, {7, 0, 0}};
    for (const Case& c : cases)
    {
        // Each channel on its own, so that a mixed-up channel shows.
        EXPECT_EQ(Lit(CColor(c.value, 0, 0, 9), c.light), CColor(c.expected, 0, 0, 9))
            << int(c.value) << "x" << int(c.light);
        EXPECT_EQ(Lit(CColor(0, c.value, 0, 9), c.light), CColor(0, c.expected, 0, 9));
        EXPECT_EQ(Lit(CColor(0, 0, c.value, 9), c.light), CColor(0, 0, c.expected, 9));
    }
    EXPECT_EQ(Lit(CColor(12, 34, 56, 78), 255), CColor(12, 34, 56, 78));
    EXPECT_EQ(Lit(CColor(12, 34, 56, 78), 0), CColor(0, 0, 0, 78));
    EXPECT_EQ(Lit(CColor(200, 200, 200, 0), 200), CColor(156, 156, 156, 0));
}

TEST(LightSpan, EveryVariantGivesTheExactFloorForEveryProduct)
{
    // All 65536 (value, light) pairs, the value in each channel, in spans that start and end at
    // every offset a vector step can leave.
    std::vector<CColor> background, light;
    for (int v = 0; v < 256; ++v)
        for (int l = 0; l < 256; ++l)
        {
            background.push_back(CColor(uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x5A), uint8_t(l)));
            light.push_back(CColor(uint8_t(l), uint8_t(v), uint8_t(v), uint8_t(v)));
        }
    std::vector<CColor> expected(background.size());
    for (size_t i = 0; i < background.size(); ++i)
    {
        const CColor b = background[i];
        const int l = light[i].r;
        expected[i] = CColor(uint8_t(b.r * l / 255), uint8_t(b.g * l / 255), uint8_t(b.b * l / 255), b.a);
    }
    const LightSpanVariant* variants;
    const int count = LightSpanVariants(&variants);
    ASSERT_GE(count, 1);
    EXPECT_STREQ(variants[0].name, "plain");
#if defined(__aarch64__)
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(variants[1].name, "neon");
#elif defined(__wasm_simd128__)
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(variants[1].name, "simd128");
#endif
    for (int p = 0; p < count; ++p)
        for (int start : {0, 1, 3, 7})
            for (int trim : {0, 1, 5, 6})
            {
                SCOPED_TRACE(::testing::Message() << variants[p].name << " from " << start << " less " << trim);
                const int n = int(background.size()) - start - trim;
                std::vector<CColor> out(background.size(), CColor(9, 9, 9, 9));
                variants[p].span(background.data() + start, light.data() + start, out.data() + start, n);
                for (int i = 0; i < int(out.size()); ++i)
                {
                    const bool inside = i >= start && i < start + n;
                    ASSERT_EQ(out[i], inside ? expected[i] : CColor(9, 9, 9, 9))
                        << "value " << int(background[i].r) << " light " << int(light[i].r);
                }
            }
}

TEST(LightSpan, GreenOrBlueLightGivesBlack)
{
    std::vector<CColor> background(100, CColor(200, 150, 100, 255)), out(100);
    for (CColor light : {CColor(0, 255, 0), CColor(0, 0, 255), CColor(0, 255, 255, 0)})
    {
        const std::vector<CColor> map(100, light);
        LightSpan(background.data(), map.data(), out.data(), 100);
        for (CColor c : out)
            ASSERT_EQ(c, CColor(0, 0, 0, 255));
    }
}

// An image of any size whose pixels say where they are, and the same wherever the image ends: a
// background's pixel is (x, y, x + y) with alpha 200, a light map's red is 170 everywhere. Held in
// exactly its size on the heap, so that AddressSanitizer sees any access past it.
static CColor BackgroundAt(int x, int y) { return CColor(uint8_t(x), uint8_t(y), uint8_t(x + y), 200); }
static Image Made(int width, int height, bool isLight)
{
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.At(x, y) = isLight ? CColor(170, uint8_t(y), uint8_t(x), 9) : BackgroundAt(x, y);
    return image;
}

TEST(ComposeLight, CropsAndPadsFromTheTopLeftInFramesOfAnySize)
{
    const std::pair<int, int> sizes[] = {{640, 480}, {640, 600}, {1, 1},       {0, 0},   {639, 481}, {641, 479},
                                         {1000, 30}, {30, 1000}, {2000, 2000}, {640, 0}, {0, 480}};
    std::vector<Image> backgrounds, lights;
    for (auto [width, height] : sizes)
    {
        backgrounds.push_back(Made(width, height, false));
        lights.push_back(Made(width, height, true));
    }
    // The demo's frame, which images of its width compose in one span; frames whose rows lie
    // further apart than their width (a pitch of 3 more pixels, whose columns are left alone);
    // and frames of other shapes.
    const struct
    {
        int width, height, pitchPixels;
    } frames[] = {{640, 480, 640}, {640, 480, 643}, {17, 5, 17}, {1000, 31, 1000}, {1, 700, 2}};
    for (const auto& f : frames)
        for (const Image& background : backgrounds)
            for (const Image& light : lights)
            {
                SCOPED_TRACE(::testing::Message()
                             << "frame " << f.width << "x" << f.height << " pitch " << f.pitchPixels << ", background "
                             << background.width << "x" << background.height << ", light " << light.width << "x"
                             << light.height);
                const size_t frameSize = size_t(f.pitchPixels) * f.height;
                const std::unique_ptr<CColor[]> buffer(new CColor[frameSize]);
                std::fill_n(buffer.get(), frameSize, CColor(1, 2, 3, 4));
                CScreen frame;
                frame.DrawInto(buffer.get(), f.width, f.height, f.pitchPixels * int(sizeof(CColor)));
                ComposeLight(background, light, frame);

                // Lit where both images have a pixel; black with the background's alpha where only
                // the background has one; opaque black past the background.
                std::vector<CColor> expected(frameSize, CColor(1, 2, 3, 4));
                for (int y = 0; y < f.height; ++y)
                {
                    CColor* row = expected.data() + size_t(y) * f.pitchPixels;
                    const int inBackground = y < background.height ? std::min(background.width, f.width) : 0;
                    const int inBoth = y < light.height ? std::min(inBackground, light.width) : 0;
                    for (int x = 0; x < inBoth; ++x)
                    {
                        const CColor b = BackgroundAt(x, y);
                        row[x] =
                            CColor(uint8_t(b.r * 170 / 255), uint8_t(b.g * 170 / 255), uint8_t(b.b * 170 / 255), b.a);
                    }
                    std::fill(row + inBoth, row + inBackground, CColor(0, 0, 0, 200));
                    std::fill(row + inBackground, row + f.width, CColor(0, 0, 0, 255));
                }
                if (std::memcmp(expected.data(), buffer.get(), frameSize * sizeof(CColor)) != 0)
                {
                    const size_t wrong =
                        size_t(std::mismatch(expected.begin(), expected.end(), buffer.get()).first - expected.begin());
                    FAIL() << "first wrong pixel at " << wrong % f.pitchPixels << "," << wrong / f.pitchPixels;
                }
            }
}

TEST(ComposeLight, LeavesAScreenWithoutAFramebufferAlone)
{
    const Image image = Made(4, 4, false);
    CScreen none;
    ComposeLight(image, image, none);
    EXPECT_EQ(none.pixels, nullptr);
}

} // namespace
