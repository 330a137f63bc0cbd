// SPDX-License-Identifier: Zlib
// The Lanczos resampling in integers: the weights of each pass, the SIMD variants of its two row passes,
// and the whole of it with the colour weighed by alpha on the way.
#include "edit/Resample.h"

#include "base/CpuDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace resample {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3.0;
constexpr int32_t kHalf = 1 << (kWeightBits - 1);

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= kPi;
    return std::sin(x) / x;
}

double Lanczos(double x) { return -kLobes <= x && x < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

uint8_t Clamped(int32_t sum)
{
    // An arithmetic shift: the sums below zero are the negative lobes' undershoot, clamped to 0.
    const int32_t value = sum >> kWeightBits;
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

void AcrossPlain(const CColor* row, CColor* out, const Weights& weights)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
    const size_t made = weights.first.size();
    for (size_t x = 0; x < made; ++x)
    {
        const uint8_t* from = bytes + 4 * size_t(weights.first[x]);
        const int32_t* k = weights.weights.data() + size_t(weights.taps) * x;
        int32_t b = kHalf, g = kHalf, r = kHalf, a = kHalf;
        for (int t = 0; t < weights.count[x]; ++t, from += 4)
        {
            b += from[0] * k[t];
            g += from[1] * k[t];
            r += from[2] * k[t];
            a += from[3] * k[t];
        }
        out[x] = CColor(Clamped(r), Clamped(g), Clamped(b), Clamped(a));
    }
}

// The bytes of pixels from on, up to width, each weighed down count rows.
void DownPlainFrom(const CColor* const* rows, const int32_t* weights, int count, CColor* out, size_t from, int width)
{
    uint8_t* to = reinterpret_cast<uint8_t*>(out);
    for (size_t i = 4 * from; i < 4 * size_t(width); ++i)
    {
        int32_t sum = kHalf;
        for (int t = 0; t < count; ++t)
            sum += reinterpret_cast<const uint8_t*>(rows[t])[i] * weights[t];
        to[i] = Clamped(sum);
    }
}

void DownPlain(const CColor* const* rows, const int32_t* weights, int count, CColor* out, int width)
{
    DownPlainFrom(rows, weights, count, out, 0, width);
}

#ifdef ZORV_X86
// The four sums of a pixel, shifted and clamped into its four bytes.
__attribute__((target("avx2"))) inline uint32_t Packed(__m128i sums)
{
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, kWeightBits), _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Two pixels' eight bytes, each in a 32-bit lane.
__attribute__((target("avx2"))) inline __m256i TwoPixels(const uint8_t* from)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
}

// Two weights, each spread over the four lanes of its pixel.
__attribute__((target("avx2"))) inline __m256i TwoWeights(const int32_t* k)
{
    const __m256i pair = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k)));
    return _mm256_permutevar8x32_epi32(pair, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}

// Two source pixels a step, weighed in the eight lanes of one register; four a step in two
// registers, so that neither waits for the other's sum. The halves add up at the end.
__attribute__((target("avx2"))) void AcrossAvx2(const CColor* row, CColor* out, const Weights& weights)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row);
    const size_t made = weights.first.size();
    for (size_t x = 0; x < made; ++x)
    {
        const uint8_t* from = bytes + 4 * size_t(weights.first[x]);
        const int32_t* k = weights.weights.data() + size_t(weights.taps) * x;
        const int count = weights.count[x];
        __m256i sums = _mm256_setzero_si256(), more = _mm256_setzero_si256();
        int t = 0;
        for (; t + 4 <= count; t += 4)
        {
            sums = _mm256_add_epi32(sums, _mm256_mullo_epi32(TwoPixels(from + 4 * t), TwoWeights(k + t)));
            more = _mm256_add_epi32(more, _mm256_mullo_epi32(TwoPixels(from + 4 * t + 8), TwoWeights(k + t + 2)));
        }
        if (t + 2 <= count)
        {
            sums = _mm256_add_epi32(sums, _mm256_mullo_epi32(TwoPixels(from + 4 * t), TwoWeights(k + t)));
            t += 2;
        }
        sums = _mm256_add_epi32(sums, more);
        __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        four = _mm_add_epi32(four, _mm_set1_epi32(kHalf));
        if (t < count)
        {
            int32_t last;
            std::memcpy(&last, from + 4 * t, 4);
            const __m128i pixel = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(last));
            four = _mm_add_epi32(four, _mm_mullo_epi32(pixel, _mm_set1_epi32(k[t])));
        }
        out[x] = CColor(Packed(four));
    }
}

// Eight pixels a step, in four registers of two pixels each; the packing interleaves the
// registers' halves, and a permutation puts the pixels back in order.
__attribute__((target("avx2"))) void DownAvx2(const CColor* const* rows, const int32_t* weights, int count, CColor* out,
                                              int width)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i half = _mm256_set1_epi32(kHalf);
    size_t x = 0;
    for (; x + 8 <= size_t(width); x += 8)
    {
        __m256i s0 = half, s1 = half, s2 = half, s3 = half;
        for (int t = 0; t < count; ++t)
        {
            const __m128i* from = reinterpret_cast<const __m128i*>(rows[t] + x);
            const __m256i w = _mm256_set1_epi32(weights[t]);
            const __m128i low = _mm_loadu_si128(from), high = _mm_loadu_si128(from + 1);
            s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(low), w));
            s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)), w));
            s2 = _mm256_add_epi32(s2, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(high), w));
            s3 = _mm256_add_epi32(s3, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(high, 8)), w));
        }
        const __m256i words01 =
            _mm256_packs_epi32(_mm256_srai_epi32(s0, kWeightBits), _mm256_srai_epi32(s1, kWeightBits));
        const __m256i words23 =
            _mm256_packs_epi32(_mm256_srai_epi32(s2, kWeightBits), _mm256_srai_epi32(s3, kWeightBits));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
    }
    // GCC leaves the upper halves dirty before a tail call: the code without AVX that runs next
    // would pay for them on every SSE instruction.
    _mm256_zeroupper();
    DownPlainFrom(rows, weights, count, out, x, width);
}
#endif

// The SIMD variants, each with the instruction set it needs.
constexpr ResampleVariant kPlain = {"plain", AcrossPlain, DownPlain};
#if defined(ZORV_X86)
constexpr InstructionSet kNeeds[] = {InstructionSet::kPlain, InstructionSet::kAvx2};
constexpr ResampleVariant kVariants[] = {kPlain, {"avx2", AcrossAvx2, DownAvx2}};
#else
constexpr InstructionSet kNeeds[] = {InstructionSet::kPlain};
constexpr ResampleVariant kVariants[] = {kPlain};
#endif
static_assert(std::size(kNeeds) == std::size(kVariants));

bool Whole(const Extent& extent, int sourceSize, int size)
{
    return extent.start == 0 && extent.length == sourceSize * extent.denominator && size == sourceSize;
}

bool Opaque(const CColor* row, int width)
{
    for (int x = 0; x < width; ++x)
        if (row[x].a != 255)
            return false;
    return true;
}

// Each colour times its alpha over 255, rounded: (c * a + 128) * 257 >> 16, exact for every byte.
void Premultiply(const CColor* row, CColor* out, int width)
{
    for (int x = 0; x < width; ++x)
    {
        const CColor c = row[x];
        auto times = [a = c.a](unsigned value) {
            const unsigned product = value * a + 128;
            return uint8_t(((product >> 8) + product) >> 8);
        };
        out[x] = CColor(times(c.r), times(c.g), times(c.b), c.a);
    }
}

// Each colour times 255 over its alpha, truncated and clamped, where the alpha is neither 0 nor
// 255: what a pixel of that alpha shows.
void Unpremultiply(CColor* pixels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        CColor& c = pixels[i];
        if (c.a == 0 || c.a == 255)
            continue;
        auto over = [a = unsigned(c.a)](unsigned value) { return uint8_t(std::min(255u, 255 * value / a)); };
        c = CColor(over(c.r), over(c.g), over(c.b), c.a);
    }
}

} // namespace

Weights WeightsFor(int sourceSize, const Extent& extent, int size)
{
    const double start = double(extent.start) / double(extent.denominator);
    const double end = double(extent.start + extent.length) / double(extent.denominator);
    const double scale = (end - start) / size;
    // Shrinking, the filter widens by the scale, so that every source pixel counts.
    const double widening = std::max(scale, 1.0);
    const double support = kLobes * widening, narrowing = 1.0 / widening;
    Weights weights;
    weights.taps = int(std::ceil(support)) * 2 + 1;
    weights.first.resize(size_t(size));
    weights.count.resize(size_t(size));
    weights.weights.assign(size_t(weights.taps) * size_t(size), 0);
    std::vector<double> exact(size_t(weights.taps));
    for (int x = 0; x < size; ++x)
    {
        const double centre = start + (x + 0.5) * scale;
        // The source pixels whose centres lie within the support, rounded to the nearest.
        const int first = std::max(int(centre - support + 0.5), 0);
        const int count = std::min(int(centre + support + 0.5), sourceSize) - first;
        double sum = 0.0;
        for (int t = 0; t < count; ++t)
        {
            exact[size_t(t)] = Lanczos((t + first - centre + 0.5) * narrowing);
            sum += exact[size_t(t)];
        }
        int32_t* k = weights.weights.data() + size_t(weights.taps) * size_t(x);
        for (int t = 0; t < count; ++t)
        {
            const double w = (sum != 0.0 ? exact[size_t(t)] / sum : exact[size_t(t)]) * (1 << kWeightBits);
            k[t] = int32_t(w < 0 ? w - 0.5 : w + 0.5);
        }
        weights.first[size_t(x)] = first;
        weights.count[size_t(x)] = count;
    }
    return weights;
}

int ResampleVariants(const ResampleVariant** variants)
{
    *variants = kVariants;
    return VariantsThisCpuRuns(kNeeds);
}

const ResampleVariant& Resampling()
{
    static const ResampleVariant& fastest = kVariants[VariantsThisCpuRuns(kNeeds) - 1];
    return fastest;
}

namespace {

// A new image, for a caller that catches std::bad_alloc (TryFit) where Image(width, height) would
// end the program with its own line.
Image NewImage(int width, int height)
{
    Image image;
    if (Image::TryMake(width, height, &image))
        throw std::bad_alloc();
    return image;
}

} // namespace

Image Resample(const Image& image, const Extent& across, const Extent& down, int width, int height)
{
    const bool acrossWhole = Whole(across, image.width, width), downWhole = Whole(down, image.height, height);
    if (acrossWhole && downWhole)
    {
        Image copy = NewImage(width, height);
        std::copy_n(image.pixels.get(), size_t(width) * size_t(height), copy.pixels.get());
        return copy;
    }
    const ResampleVariant& variant = Resampling();
    const Weights columns = WeightsFor(image.width, across, width);
    const Weights lines = WeightsFor(image.height, down, height);
    // The rows that the pass down weighs, made by the pass across, or the image's own where it
    // keeps its width: in both, colour multiplied by alpha.
    const int firstRow = lines.first.front(), endRow = lines.first.back() + lines.count.back();
    std::vector<const CColor*> rows(size_t(endRow - firstRow));
    std::unique_ptr<CColor[]> made, premultiplied;
    auto row = [&](int y) { return image.pixels.get() + size_t(y) * size_t(image.width); };
    if (!acrossWhole)
    {
        made.reset(new CColor[rows.size() * size_t(width)]);
        for (int y = firstRow; y < endRow; ++y)
        {
            const CColor* from = row(y);
            if (!Opaque(from, image.width))
            {
                if (!premultiplied)
                    premultiplied.reset(new CColor[size_t(image.width)]);
                Premultiply(from, premultiplied.get(), image.width);
                from = premultiplied.get();
            }
            CColor* to = made.get() + size_t(y - firstRow) * size_t(width);
            variant.across(from, to, columns);
            rows[size_t(y - firstRow)] = to;
        }
    }
    else
    {
        for (int y = firstRow; y < endRow; ++y)
        {
            rows[size_t(y - firstRow)] = row(y);
            if (!Opaque(row(y), image.width))
            {
                if (!made)
                    made.reset(new CColor[rows.size() * size_t(image.width)]);
                CColor* to = made.get() + size_t(y - firstRow) * size_t(image.width);
                Premultiply(row(y), to, image.width);
                rows[size_t(y - firstRow)] = to;
            }
        }
    }
    Image result = NewImage(width, height);
    for (int y = 0; y < height; ++y)
    {
        CColor* to = result.pixels.get() + size_t(y) * size_t(width);
        if (downWhole)
            std::copy_n(rows[size_t(y)], size_t(width), to);
        else
            variant.down(rows.data() + (lines.first[size_t(y)] - firstRow),
                         lines.weights.data() + size_t(lines.taps) * size_t(y), lines.count[size_t(y)], to, width);
    }
    Unpremultiply(result.pixels.get(), size_t(width) * size_t(height));
    return result;
}

} // namespace resample
