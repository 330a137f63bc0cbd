// SPDX-License-Identifier: Zlib
// Widening spans of file pixels into colours: a vector register's worth of pixels a step, the
// rest one by one as the plain variant does them.
#include "image/TgaWiden.h"

#include "base/CpuDispatch.h"
#include "image/TgaDecoders.h"

#include <iterator>

namespace decoders {
namespace {

void Bgr24Plain(const uint8_t* from, CColor* to, size_t count)
{
    for (size_t k = 0; k < count; ++k, from += 3)
        Store(to + k, CColor(from[2], from[1], from[0]));
}

void Grey8Plain(const uint8_t* from, CColor* to, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        Store(to + k, CColor(from[k], from[k], from[k]));
}

void Rgb555Plain(const uint8_t* from, CColor* to, size_t count)
{
    for (size_t k = 0; k < count; ++k, from += 2)
        Store(to + k, From16Bit(ReadLittle16(from)));
}

#ifdef ZORV_X86
// Four pixels a step: sixteen bytes are loaded where the four take twelve, so the loop stops while
// sixteen remain, and a shuffle spreads them over four colours with a zero for each alpha.
__attribute__((target("ssse3"))) void Bgr24Ssse3(const uint8_t* from, CColor* to, size_t count)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    size_t k = 0;
    for (; k + 6 <= count; k += 4, from += 12)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
    }
    Bgr24Plain(from, to + k, count - k);
}

// Sixteen pixels a step: each grey doubled into a 16-bit lane, and paired with 255 in another;
// the two interleaved are grey, grey, grey, 255.
__attribute__((target("ssse3"))) void Grey8Ssse3(const uint8_t* from, CColor* to, size_t count)
{
    const __m128i opaque = _mm_set1_epi8(-1);
    size_t k = 0;
    for (; k + 16 <= count; k += 16)
    {
        const __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        const __m128i low = _mm_unpacklo_epi8(grey, grey), lowAlpha = _mm_unpacklo_epi8(grey, opaque);
        const __m128i high = _mm_unpackhi_epi8(grey, grey), highAlpha = _mm_unpackhi_epi8(grey, opaque);
        __m128i* out = reinterpret_cast<__m128i*>(to + k);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(low, lowAlpha));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, lowAlpha));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high, highAlpha));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high, highAlpha));
    }
    Grey8Plain(from + k, to + k, count - k);
}

// Eight pixels a step, in 16-bit lanes: blue and green shifted into one lane's two bytes, red and
// 255 into another's, and the lanes interleaved.
__attribute__((target("ssse3"))) void Rgb555Ssse3(const uint8_t* from, CColor* to, size_t count)
{
    const __m128i blueBits = _mm_set1_epi16(0x001F), greenBits = _mm_set1_epi16(0x03E0);
    const __m128i redByte = _mm_set1_epi16(0x00F8), opaque = _mm_set1_epi16(int16_t(0xFF00));
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * k));
        const __m128i blueGreen =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, blueBits), 3), _mm_slli_epi16(_mm_and_si128(v, greenBits), 6));
        const __m128i redAlpha = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 7), redByte), opaque);
        __m128i* out = reinterpret_cast<__m128i*>(to + k);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(blueGreen, redAlpha));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(blueGreen, redAlpha));
    }
    Rgb555Plain(from + 2 * k, to + k, count - k);
}
#endif

#ifdef ZORV_NEON
// Sixteen pixels a step: the loads split blue, green and red into registers of their own, and the
// store interleaves them with a register of 255.
void Bgr24Neon(const uint8_t* from, CColor* to, size_t count)
{
    size_t k = 0;
    for (; k + 16 <= count; k += 16, from += 48)
    {
        const uint8x16x3_t bgr = vld3q_u8(from);
        const uint8x16x4_t colors = {{bgr.val[0], bgr.val[1], bgr.val[2], vdupq_n_u8(255)}};
        vst4q_u8(reinterpret_cast<uint8_t*>(to + k), colors);
    }
    Bgr24Plain(from, to + k, count - k);
}

void Grey8Neon(const uint8_t* from, CColor* to, size_t count)
{
    size_t k = 0;
    for (; k + 16 <= count; k += 16)
    {
        const uint8x16_t grey = vld1q_u8(from + k);
        const uint8x16x4_t colors = {{grey, grey, grey, vdupq_n_u8(255)}};
        vst4q_u8(reinterpret_cast<uint8_t*>(to + k), colors);
    }
    Grey8Plain(from + k, to + k, count - k);
}

void Rgb555Neon(const uint8_t* from, CColor* to, size_t count)
{
    const uint16x8_t fiveBits = vdupq_n_u16(0x1F), redByte = vdupq_n_u16(0xF8);
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const uint16x8_t v = vreinterpretq_u16_u8(vld1q_u8(from + 2 * k));
        const uint8x8x4_t colors = {{vmovn_u16(vshlq_n_u16(vandq_u16(v, fiveBits), 3)),
                                     vmovn_u16(vshlq_n_u16(vandq_u16(vshrq_n_u16(v, 5), fiveBits), 3)),
                                     vmovn_u16(vandq_u16(vshrq_n_u16(v, 7), redByte)), vdup_n_u8(255)}};
        vst4_u8(reinterpret_cast<uint8_t*>(to + k), colors);
    }
    Rgb555Plain(from + 2 * k, to + k, count - k);
}
#endif

// The SIMD variants, each with the instruction set it needs.
constexpr WideningVariant kPlain = {"plain", Bgr24Plain, Grey8Plain, Rgb555Plain};
#if defined(ZORV_X86)
constexpr InstructionSet kNeeds[] = {InstructionSet::kPlain, InstructionSet::kSsse3};
constexpr WideningVariant kVariants[] = {kPlain, {"ssse3", Bgr24Ssse3, Grey8Ssse3, Rgb555Ssse3}};
#elif defined(ZORV_NEON)
constexpr InstructionSet kNeeds[] = {InstructionSet::kPlain, InstructionSet::kNeon};
constexpr WideningVariant kVariants[] = {kPlain, {"neon", Bgr24Neon, Grey8Neon, Rgb555Neon}};
#else
constexpr InstructionSet kNeeds[] = {InstructionSet::kPlain};
constexpr WideningVariant kVariants[] = {kPlain};
#endif
static_assert(std::size(kNeeds) == std::size(kVariants));

} // namespace

int WideningVariants(const WideningVariant** variants)
{
    *variants = kVariants;
    return VariantsThisCpuRuns(kNeeds);
}

const WideningVariant& Widening()
{
    static const WideningVariant& fastest = kVariants[VariantsThisCpuRuns(kNeeds) - 1];
    return fastest;
}

} // namespace decoders
