// SPDX-License-Identifier: Zlib
// Every SIMD variant of the reader's widening spans against its one-pixel decoders.
#include "image/TgaWiden.h"
#include "image/TgaDecoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using decoders::WideningVariant;

// Each variant's span function widens the same random bytes, and every pixel it writes must equal
// what the one-pixel decoder makes of that pixel's own bytes.
TEST(TgaWiden, EveryVariantGivesTheOnePixelDecodersColours)
{
    const WideningVariant* variants;
    const int count = decoders::WideningVariants(&variants);
    // An assertion that ends the test, since the lines below index the table at 0 and at count -
    // 1.
    ASSERT_GE(count, 1);
    EXPECT_STREQ(variants[0].name, "plain");
#if defined(__aarch64__)
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(variants[1].name, "neon");
#endif
    // Compared by address: the variant in use must be the table's last entry itself, not a copy of
    // it.
    EXPECT_EQ(&decoders::Widening(), &variants[count - 1]);

    const struct
    {
        const char* name;
        // A pointer to member, so that one row here picks the matching span out of whichever
        // variant is under test.
        WideningVariant::Span WideningVariant::*span;
        int bytes;
        CColor (*decode)(const uint8_t*);
    } kinds[] = {
        {"bgr24", &WideningVariant::bgr24, 3, [](const uint8_t* p) { return decoders::TrueColor24{}(p); }},
        {"grey8", &WideningVariant::grey8, 1, [](const uint8_t* p) { return decoders::Grey<1>{}(p); }},
        {"rgb555", &WideningVariant::rgb555, 2, [](const uint8_t* p) { return decoders::TrueColor16{}(p); }},
    };
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Every count a vector step can leave over, and one of many steps.
    std::vector<size_t> counts;
    for (size_t pixels = 0; pixels <= 70; ++pixels)
        counts.push_back(pixels);
    counts.push_back(4099);
    // Room for the longest span at the largest offset: 4099 pixels of 3 bytes, begun 3 bytes in,
    // end exactly at byte 12300.
    std::vector<uint8_t> bytes(3 * 4099 + 3);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    const CColor untouched(1, 2, 3, 4);
    for (int p = 0; p < count; ++p)
        for (const auto& kind : kinds)
            for (size_t pixels : counts)
                for (size_t offset : {0, 1, 2, 3})
                {
                    SCOPED_TRACE(::testing::Message()
                                 << variants[p].name << " " << kind.name << ": " << pixels << " from " << offset);
                    // The input exactly as long as the span, so that a read past it is a sanitizer's error.
                    const std::vector<uint8_t> input(bytes.begin() + offset,
                                                     bytes.begin() + offset + pixels * size_t(kind.bytes));
                    // One guard pixel on each side of the output: a span of 0 pixels must leave
                    // both as they were.
                    std::vector<CColor> out(pixels + 2, untouched);
                    (variants[p].*kind.span)(input.data(), out.data() + 1, pixels);
                    EXPECT_EQ(out.front(), untouched);
                    EXPECT_EQ(out.back(), untouched);
                    for (size_t k = 0; k < pixels; ++k)
                    {
                        const CColor expected = kind.decode(input.data() + k * size_t(kind.bytes));
                        if (out[k + 1] != expected)
                        {
                            // The first wrong pixel ends only this span's comparison; the other
                            // offsets, counts, kinds and variants still run.
                            ADD_FAILURE() << "pixel " << k;
                            break;
                        }
                    }
                }
}

} // namespace
