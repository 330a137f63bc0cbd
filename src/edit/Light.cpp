// SPDX-License-Identifier: Zlib
// Light compositing, every frame, with no allocation and no library call. The span is computed
// with AVX2 or SSE2 where the CPU has them (chosen once at start, with GCC or Clang), with NEON on
// 64-bit ARM, with WebAssembly's SIMD in the web build, or in plain C++; every SIMD variant gives
// the same bytes.
#include <zorv/Light.h>

#include "base/CpuDispatch.h"
#include "edit/LightVariants.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>

// The plain and x86 variants work on the pixels as they lie in memory. Read as 16-bit lanes, a pixel
// holds blue and red in the low bytes of its two lanes and green and alpha in the high ones, so a
// mask and a shift split them with no unpacking. Each channel's product p with the light's red (up
// to 255 * 255) becomes floor(p / 255) = (p + 1) * 257 >> 16 = (q + (q >> 8)) >> 8 with q = p + 1,
// exact for every such p, and no lane overflows on the way. Alpha is multiplied by 255, or kept,
// which comes to the same.

// Two 16-bit lanes in a 32-bit word: blue and red at once, then green.
static void LightSpanPlain(const CColor* background, const CColor* light, CColor* out, int count)
{
    auto divide = [](uint32_t p) {
        const uint32_t q = p + 0x00010001u;
        return ((q + ((q >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    for (int i = 0; i < count; ++i)
    {
        const uint32_t b = background[i].Packed();
        const uint32_t l = light[i].r;
        const uint32_t blueRed = divide((b & 0x00FF00FFu) * l);
        const uint32_t green = divide(((b >> 8) & 0xFFu) * l);
        out[i] = CColor(blueRed | green << 8 | (b & 0xFF000000u));
    }
}

#ifdef ZORV_X86
// SSE2 has no byte shuffle: two word shuffles copy each pixel's red-and-alpha lane over its
// blue-and-green one, and a mask keeps the red.
__attribute__((target("sse2"))) static void LightSpanSse2(const CColor* background, const CColor* light, CColor* out,
                                                          int count)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i alphaLane = _mm_set1_epi32(0x00FF0000);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i m257 = _mm_set1_epi16(257);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(background + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + i));
        const __m128i red = _mm_and_si128(
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(l, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1)), lowBytes);
        const __m128i blueRed = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(b, lowBytes), red), one);
        const __m128i greenAlpha =
            _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(b, 8), _mm_or_si128(red, alphaLane)), one);
        const __m128i lit =
            _mm_or_si128(_mm_mulhi_epu16(blueRed, m257), _mm_slli_epi16(_mm_mulhi_epu16(greenAlpha, m257), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lit);
    }
    LightSpanPlain(background + i, light + i, out + i, count - i);
}

// AVX2 spreads the red with one byte shuffle.
__attribute__((target("avx2"))) static void LightSpanAvx2(const CColor* background, const CColor* light, CColor* out,
                                                          int count)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i alphaLane = _mm256_set1_epi32(0x00FF0000);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i m257 = _mm256_set1_epi16(257);
    const __m256i redOfEachPixel = _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1, 2, -1,
                                                    2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(background + i));
        const __m256i red =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(light + i)), redOfEachPixel);
        const __m256i blueRed = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(b, lowBytes), red), one);
        const __m256i greenAlpha =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(b, 8), _mm256_or_si256(red, alphaLane)), one);
        const __m256i lit = _mm256_or_si256(_mm256_mulhi_epu16(blueRed, m257),
                                            _mm256_slli_epi16(_mm256_mulhi_epu16(greenAlpha, m257), 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), lit);
    }
    // GCC leaves the upper halves dirty before a tail call: the SSE2 code that finishes the span,
    // and the caller's after it, would pay for them on every instruction (half the speed of a
    // frame lit row by row).
    _mm256_zeroupper();
    LightSpanSse2(background + i, light + i, out + i, count - i);
}
#endif

#ifdef ZORV_NEON
// Four pixels a step. In 16-bit lanes, floor(p / 255) is (p + (p >> 8) + 1) >> 8 for every p up to
// 255 * 255, with no lane overflowing. The light's red is spread over its pixel's four bytes by a
// table lookup; the background's alpha is put back over the alpha bytes.
static void LightSpanNeon(const CColor* background, const CColor* light, CColor* out, int count)
{
    static const uint8_t kRedOfEachPixel[16] = {2, 2, 2, 2, 6, 6, 6, 6, 10, 10, 10, 10, 14, 14, 14, 14};
    static const uint8_t kAlphaBytes[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const uint8x16_t spread = vld1q_u8(kRedOfEachPixel);
    const uint8x16_t alpha = vld1q_u8(kAlphaBytes);
    const uint16x8_t one = vdupq_n_u16(1);
    auto divide = [one](uint16x8_t p) { return vshrq_n_u16(vaddq_u16(vaddq_u16(p, vshrq_n_u16(p, 8)), one), 8); };
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const uint8x16_t b = vld1q_u8(reinterpret_cast<const uint8_t*>(background + i));
        const uint8x16_t l = vqtbl1q_u8(vld1q_u8(reinterpret_cast<const uint8_t*>(light + i)), spread);
        const uint16x8_t low = divide(vmull_u8(vget_low_u8(b), vget_low_u8(l)));
        const uint16x8_t high = divide(vmull_u8(vget_high_u8(b), vget_high_u8(l)));
        const uint8x16_t lit = vcombine_u8(vmovn_u16(low), vmovn_u16(high));
        vst1q_u8(reinterpret_cast<uint8_t*>(out + i), vbslq_u8(alpha, b, lit));
    }
    LightSpanPlain(background + i, light + i, out + i, count - i);
}
#endif

#ifdef ZORV_WASM_SIMD
// As SSE2's, four pixels a step in 16-bit lanes, with one byte shuffle to copy each pixel's
// red-and-alpha lane over its blue-and-green one, and a mask that keeps the red. In 16-bit lanes,
// floor(p / 255) is (p + (p >> 8) + 1) >> 8 for every p up to 255 * 255.
static void LightSpanSimd128(const CColor* background, const CColor* light, CColor* out, int count)
{
    const v128_t lowBytes = wasm_i16x8_const(255, 255, 255, 255, 255, 255, 255, 255);
    const v128_t alphaLane = wasm_i32x4_const(0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000);
    // The rounding average, (p + (p >> 8) + 1) >> 1, overflows no lane.
    auto divide = [](v128_t p) { return wasm_u16x8_shr(wasm_u16x8_avgr(p, wasm_u16x8_shr(p, 8)), 7); };
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const v128_t b = wasm_v128_load(background + i);
        const v128_t l = wasm_v128_load(light + i);
        const v128_t red =
            wasm_v128_and(wasm_i8x16_shuffle(l, l, 2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15), lowBytes);
        const v128_t blueRed = wasm_i16x8_mul(wasm_v128_and(b, lowBytes), red);
        const v128_t greenAlpha = wasm_i16x8_mul(wasm_u16x8_shr(b, 8), wasm_v128_or(red, alphaLane));
        wasm_v128_store(out + i, wasm_v128_or(divide(blueRed), wasm_i16x8_shl(divide(greenAlpha), 8)));
    }
    LightSpanPlain(background + i, light + i, out + i, count - i);
}
#endif

// The SIMD variants, each with the instruction set it needs.
#if defined(ZORV_X86)
static const InstructionSet kNeeds[] = {InstructionSet::kPlain, InstructionSet::kSse2, InstructionSet::kAvx2};
static const LightSpanVariant kVariants[] = {
    {"plain", LightSpanPlain}, {"sse2", LightSpanSse2}, {"avx2", LightSpanAvx2}};
#elif defined(ZORV_NEON)
static const InstructionSet kNeeds[] = {InstructionSet::kPlain, InstructionSet::kNeon};
static const LightSpanVariant kVariants[] = {{"plain", LightSpanPlain}, {"neon", LightSpanNeon}};
#elif defined(ZORV_WASM_SIMD)
static const InstructionSet kNeeds[] = {InstructionSet::kPlain, InstructionSet::kSimd128};
static const LightSpanVariant kVariants[] = {{"plain", LightSpanPlain}, {"simd128", LightSpanSimd128}};
#else
static const InstructionSet kNeeds[] = {InstructionSet::kPlain};
static const LightSpanVariant kVariants[] = {{"plain", LightSpanPlain}};
#endif
static_assert(std::size(kNeeds) == std::size(kVariants));

int LightSpanVariants(const LightSpanVariant** variants)
{
    *variants = kVariants;
    return VariantsThisCpuRuns(kNeeds);
}

static const LightSpanVariant::Function chosenSpan = kVariants[VariantsThisCpuRuns(kNeeds) - 1].span;

void LightSpan(const CColor* background, const CColor* light, CColor* out, int count)
{
    chosenSpan(background, light, out, count);
}

// The columns of row y that an image has within a frame of width columns: 0 past its last row.
static int ColumnsOnRow(const Image& image, int y, int width)
{
    return y < image.height ? std::min(image.width, width) : 0;
}

void ComposeLight(const Image& background, const Image& light, CScreen& frame)
{
    const int width = frame.width, height = frame.height;
    if (frame.pixels == nullptr || width <= 0 || height <= 0)
        return;
    // Images exactly as wide as a frame whose rows follow each other make one span of it all.
    if (background.width == width && light.width == width && frame.pitch == width * int(sizeof(CColor)) &&
        background.height >= height && light.height >= height && int64_t(width) * height <= INT_MAX)
    {
        chosenSpan(background.pixels.get(), light.pixels.get(), frame.pixels, width * height);
        return;
    }
    for (int y = 0; y < height; ++y)
    {
        CColor* out = frame.Row(y);
        const int backgroundColumns = ColumnsOnRow(background, y, width);
        const int litColumns = std::min(backgroundColumns, ColumnsOnRow(light, y, width));
        const CColor* backgroundRow = background.pixels.get() + size_t(y) * size_t(background.width);
        if (litColumns > 0)
            chosenSpan(backgroundRow, light.pixels.get() + size_t(y) * size_t(light.width), out, litColumns);
        for (int x = litColumns; x < backgroundColumns; ++x)
            out[x] = CColor(0, 0, 0, backgroundRow[x].a);
        std::fill(out + backgroundColumns, out + width, CColor());
    }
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
