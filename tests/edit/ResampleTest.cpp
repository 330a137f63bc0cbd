// SPDX-License-Identifier: Zlib
// The resampling's weights, every SIMD variant of its two passes against the plain one, and the colour
// weighed by alpha.
#include "edit/Resample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

using resample::Extent;
using resample::ResampleVariant;
using resample::Weights;
using resample::WeightsFor;

constexpr int32_t kOne = 1 << resample::kWeightBits;

TEST(Resample, WeightsStayInTheSourceAndSumToOne)
{
    const struct
    {
        int source;
        Extent extent;
        int size;
    } cases[] = {
        {4000, {0, 4000, 1}, 640}, // shrunk 6.25 times
        {37, {0, 37, 1}, 1000},    // grown
        {1333, {1, 2662, 2}, 777}, // a part with a fraction at each end
        {65535, {32767, 1, 1}, 1}, // one pixel of a long row
        {65535, {0, 65535, 1}, 1}, // all of it into one
        {1, {0, 1, 1}, 65535},     // one pixel over a long row
        {5, {0, 5, 1}, 3},         // fewer pixels than the filter is wide
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.source << " to " << c.size);
        const Weights weights = WeightsFor(c.source, c.extent, c.size);
        ASSERT_EQ(weights.first.size(), size_t(c.size));
        for (int x = 0; x < c.size; ++x)
        {
            ASSERT_GE(weights.first[x], 0);
            ASSERT_GE(weights.count[x], 1);
            ASSERT_LE(weights.count[x], weights.taps);
            ASSERT_LE(weights.first[x] + weights.count[x], c.source);
            const int32_t* k = weights.weights.data() + size_t(weights.taps) * x;
            // Each weight rounded on its own: the sum is one within half a unit for each.
            const int64_t sum = std::accumulate(k, k + weights.count[x], int64_t(0));
            ASSERT_LE(std::abs(sum - kOne), weights.count[x]) << "pixel " << x;
        }
    }
}

TEST(Resample, APixelsOwnCentreWeighsItAlone)
{
    // At the source's own scale, a made pixel's centre falls on a source pixel's: the filter is 1
    // there and 0 at every other whole step.
    const Weights same = WeightsFor(9, {0, 9, 1}, 9);
    for (int x = 0; x < 9; ++x)
        for (int t = 0; t < same.count[x]; ++t)
            EXPECT_EQ(same.weights[size_t(same.taps) * x + t], same.first[x] + t == x ? kOne : 0);
    // One whole pixel of 65535 made one: that pixel alone. A source of one pixel made 65535:
    // that pixel alone in each.
    const Weights one = WeightsFor(65535, {32767, 1, 1}, 1);
    for (int t = 0; t < one.count[0]; ++t)
        EXPECT_EQ(one.weights[size_t(t)], one.first[0] + t == 32767 ? kOne : 0);
    const Weights spread = WeightsFor(1, {0, 1, 1}, 65535);
    for (int x = 0; x < 65535; ++x)
        ASSERT_EQ(spread.weights[size_t(spread.taps) * x], kOne) << "pixel " << x;
}

std::vector<CColor> RandomRow(std::mt19937& random, size_t count)
{
    std::vector<CColor> row(count);
    for (CColor& c : row)
        c = CColor(uint32_t(random()));
    return row;
}

// Weights as the filter never makes them, up to their largest: every sum and clamp is met.
Weights RandomWeights(std::mt19937& random, int source, int size, int taps)
{
    Weights weights;
    weights.taps = taps;
    weights.weights.resize(size_t(taps) * size_t(size));
    for (int x = 0; x < size; ++x)
    {
        const int count = 1 + int(random() % unsigned(std::min(taps, source)));
        weights.count.push_back(count);
        weights.first.push_back(int(random() % unsigned(source - count + 1)));
        for (int t = 0; t < count; ++t)
            weights.weights[size_t(taps) * x + t] = int32_t(random() % (2 * kOne / count)) - kOne / (2 * count);
    }
    return weights;
}

TEST(Resample, EveryVariantMakesThePlainVariantsPixels)
{
    const ResampleVariant* variants;
    const int count = resample::ResampleVariants(&variants);
    ASSERT_GE(count, 1);
    EXPECT_STREQ(variants[0].name, "plain");
    EXPECT_EQ(&resample::Resampling(), &variants[count - 1]);
    std::mt19937 random(11);
    for (int p = 1; p < count; ++p)
        for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 641})
        {
            SCOPED_TRACE(::testing::Message() << variants[p].name << ", " << width << " wide");
            // Rows exactly as long as they are, so that a read past one is a sanitizer's error;
            // the weights take every count of taps, up to the whole row.
            const std::vector<CColor> source = RandomRow(random, size_t(width));
            const Weights weights = RandomWeights(random, width, 300, width);
            std::vector<CColor> plain(300), ours(300);
            variants[0].across(source.data(), plain.data(), weights);
            variants[p].across(source.data(), ours.data(), weights);
            for (size_t x = 0; x < plain.size(); ++x)
                ASSERT_EQ(ours[x].Packed(), plain[x].Packed()) << "across, pixel " << x;

            std::vector<std::vector<CColor>> rows;
            std::vector<const CColor*> pointers;
            for (int y = 0; y < 13; ++y)
            {
                rows.push_back(RandomRow(random, size_t(width)));
                pointers.push_back(rows.back().data());
            }
            for (int taps = 1; taps <= 13; ++taps)
            {
                const Weights down = RandomWeights(random, taps, 1, taps);
                std::vector<CColor> plainRow(static_cast<size_t>(width)), ourRow(static_cast<size_t>(width));
                variants[0].down(pointers.data(), down.weights.data(), taps, plainRow.data(), width);
                variants[p].down(pointers.data(), down.weights.data(), taps, ourRow.data(), width);
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(ourRow[x].Packed(), plainRow[x].Packed()) << "down, " << taps << " rows, pixel " << x;
            }
        }
}

TEST(Resample, ColourIsWeighedByAlpha)
{
    // Opaque red beside transparent green, halved: no green bleeds in, and half the alpha.
    Image picture(2, 1);
    picture.At(0, 0) = CColor(255, 0, 0, 255);
    picture.At(1, 0) = CColor(0, 255, 0, 0);
    const Image half = resample::Resample(picture, {0, 2, 1}, {0, 1, 1}, 1, 1);
    EXPECT_EQ(half.At(0, 0).Packed(), CColor(255, 0, 0, 128).Packed());
    // Of one colour all over, any alpha, at any scale: that colour and alpha, down to the byte.
    Image even(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            even.At(x, y) = CColor(200, 100, 50, 255);
    const Image grown = resample::Resample(even, {1, 5, 2}, {0, 3, 1}, 11, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(grown.At(x, y).Packed(), CColor(200, 100, 50, 255).Packed());
}

TEST(Resample, TheWholePictureAtItsSizeIsACopy)
{
    // Colour under alpha 0 and low alphas would not survive a trip through premultiplication.
    Image picture(3, 2);
    for (int i = 0; i < 6; ++i)
        picture.pixels[i] = CColor(uint8_t(40 * i + 3), uint8_t(250 - i), uint8_t(7 * i), uint8_t(i));
    const Image copy = resample::Resample(picture, {0, 3, 1}, {0, 2, 1}, 3, 2);
    ASSERT_EQ(copy.width, 3);
    ASSERT_EQ(copy.height, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy.pixels[i].Packed(), picture.pixels[i].Packed());
}

} // namespace
