// SPDX-License-Identifier: Zlib
// Light compositing, every frame, with no allocation and no library call. The span is computed
// with AVX2 or SSE2 where the CPU has them (chosen once at start, with GCC or Clang), with NEON on
// 64-bit ARM, or in plain C++; every form gives the same bytes.
#include <zorv/Light.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORV_X86 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define ZORV_NEON 1
#endif

// floor(p / 255) for every p from 0 to 255 * 255, without a division: 0x8081 / 2^23 is 1/255 less
// an error too small to move any such p across a multiple of 255.
static inline uint32_t DivideBy255(uint32_t p) { return (p * 0x8081u) >> 23; }

static void LightSpanPlain(const CColor* background, const CColor* light, CColor* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const CColor b = background[i];
        const uint32_t l = light[i].r;
        out[i] =
            CColor(uint8_t(DivideBy255(b.r * l)), uint8_t(DivideBy255(b.g * l)), uint8_t(DivideBy255(b.b * l)), b.a);
    }
}

#ifdef ZORV_X86
// In 16-bit lanes the same division is the high half of p * 0x8081, shifted right by 7 more.
// Each step takes pixels as 16-bit channels, multiplies by the light, divides, packs back to bytes
// and puts the background's alpha back over the alpha lanes.

__attribute__((target("sse2"))) static void LightSpanSse2(const CColor* background, const CColor* light, CColor* out,
                                                          int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i magic = _mm_set1_epi16(short(0x8081));
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i red = _mm_set1_epi32(0xFF);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(background + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light + i));
        // The light's red in both 16-bit halves of each pixel, then in all four channels.
        __m128i r = _mm_and_si128(_mm_srli_epi32(l, 16), red);
        r = _mm_or_si128(r, _mm_slli_epi32(r, 16));
        const __m128i lightLow = _mm_unpacklo_epi32(r, r);
        const __m128i lightHigh = _mm_unpackhi_epi32(r, r);
        const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), lightLow);
        const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), lightHigh);
        const __m128i lit = _mm_packus_epi16(_mm_srli_epi16(_mm_mulhi_epu16(low, magic), 7),
                                             _mm_srli_epi16(_mm_mulhi_epu16(high, magic), 7));
        const __m128i result = _mm_or_si128(_mm_andnot_si128(alpha, lit), _mm_and_si128(alpha, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
    }
    LightSpanPlain(background + i, light + i, out + i, count - i);
}

// With pshufb the light's red goes straight into the 16-bit lanes of blue, green and red; the
// alpha lanes get 255, which leaves alpha as it is. floor(p / 255) is also (p + 1) * 257 >> 16
// for these p, one add and the high half of one multiplication.
__attribute__((target("avx2"))) static void LightSpanAvx2(const CColor* background, const CColor* light, CColor* out,
                                                          int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i m257 = _mm256_set1_epi16(257);
    const __m256i alpha255 = _mm256_set1_epi64x(0x00FF000000000000ll);
    // Byte 2 of each pixel (its red) into its blue, green and red lanes, in the order the byte
    // unpacks leave the pixels within each 128-bit lane.
    const __m256i redLow = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, -1, -1, 6, -1, 6, -1, 6, -1, -1, -1, 2, -1, 2, -1, 2,
                                            -1, -1, -1, 6, -1, 6, -1, 6, -1, -1, -1);
    const __m256i redHigh = _mm256_setr_epi8(10, -1, 10, -1, 10, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1, 10, -1, 10,
                                             -1, 10, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(background + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(light + i));
        const __m256i lightLow = _mm256_or_si256(_mm256_shuffle_epi8(l, redLow), alpha255);
        const __m256i lightHigh = _mm256_or_si256(_mm256_shuffle_epi8(l, redHigh), alpha255);
        const __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), lightLow), one);
        const __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), lightHigh), one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_mulhi_epu16(low, m257), _mm256_mulhi_epu16(high, m257)));
    }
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

static const LightSpanPath kPlain = {"plain", LightSpanPlain};

int LightSpanPaths(const LightSpanPath** paths)
{
#if defined(ZORV_NEON)
    static const LightSpanPath all[] = {kPlain, {"neon", LightSpanNeon}};
    *paths = all;
    return 2;
#elif defined(ZORV_X86)
    static const LightSpanPath all[] = {kPlain, {"sse2", LightSpanSse2}, {"avx2", LightSpanAvx2}};
    // The first call may come from a static initializer, before the CPU model is set up.
    __builtin_cpu_init();
    static const int count = __builtin_cpu_supports("avx2") ? 3 : __builtin_cpu_supports("sse2") ? 2 : 1;
    *paths = all;
    return count;
#else
    *paths = &kPlain;
    return 1;
#endif
}

// The last of the paths is the fastest.
static LightSpanPath::Function Fastest()
{
    const LightSpanPath* paths;
    const int count = LightSpanPaths(&paths);
    return paths[count - 1].span;
}

static const LightSpanPath::Function chosenSpan = Fastest();

void LightSpan(const CColor* background, const CColor* light, CColor* out, int count)
{
    chosenSpan(background, light, out, count);
}

// The columns of row y that an image has within the frame: 0 past its last row.
static int ColumnsOnRow(ImageView image, int y) { return y < image.height ? std::min(image.width, kFrameWidth) : 0; }

void ComposeLight(ImageView background, ImageView light, CColor* frame, int frameWidth)
{
    // Images exactly as wide as the frame make one span of the whole picture.
    if (background.width == kFrameWidth && light.width == kFrameWidth && frameWidth == kFrameWidth &&
        background.height >= kFrameHeight && light.height >= kFrameHeight)
    {
        chosenSpan(background.pixels, light.pixels, frame, kFrameWidth * kFrameHeight);
        return;
    }
    for (int y = 0; y < kFrameHeight; ++y)
    {
        CColor* out = frame + size_t(y) * size_t(frameWidth);
        const int backgroundColumns = ColumnsOnRow(background, y);
        const int litColumns = std::min(backgroundColumns, ColumnsOnRow(light, y));
        const CColor* backgroundRow = background.pixels + size_t(y) * size_t(background.width);
        if (litColumns > 0)
            chosenSpan(backgroundRow, light.pixels + size_t(y) * size_t(light.width), out, litColumns);
        for (int x = litColumns; x < backgroundColumns; ++x)
            out[x] = CColor(0, 0, 0, backgroundRow[x].a);
        std::fill(out + backgroundColumns, out + kFrameWidth, CColor());
    }
}
