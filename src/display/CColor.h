// SPDX-License-Identifier: Zlib
/// @file
/// One 32-bit colour, laid out in memory as blue, green, red, alpha: SDL_PIXELFORMAT_ARGB8888.
#pragma once

#include <cstddef>
#include <cstdint>

/// One colour of an image or a framebuffer: four bytes in the memory order blue, green, red,
/// alpha, so that they read as the little-endian word 0xAARRGGBB. Images and framebuffers are
/// row-major arrays of CColor, top row first.
class CColor
{
  public:
    /// Opaque black.
    constexpr CColor() : b(0), g(0), r(0), a(255) {}
    /// Opaque unless alpha says otherwise: 0 is transparent, 255 opaque.
    constexpr CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : b(blue), g(green), r(red), a(alpha)
    {}
    /// The colour of a packed word 0xAARRGGBB.
    constexpr explicit CColor(uint32_t argb)
        : b(uint8_t(argb)), g(uint8_t(argb >> 8)), r(uint8_t(argb >> 16)), a(uint8_t(argb >> 24))
    {}

    /// The packed word 0xAARRGGBB, which is also these four bytes read as a little-endian word.
    constexpr uint32_t Packed() const { return b | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24; }

    /// Storage for arrays of colours (new CColor[n]): on Linux, a large one is advised onto huge
    /// pages before its first touch, which makes its page faults far fewer. A failure throws
    /// std::bad_alloc; release with delete[].
    static void* operator new[](size_t bytes);
    /// Releases what operator new[] gave.
    static void operator delete[](void* block) noexcept;

    /// All four bytes equal, alpha included.
    constexpr bool operator==(CColor other) const { return Packed() == other.Packed(); }
    /// Any of the four bytes differs, alpha included.
    constexpr bool operator!=(CColor other) const { return !(*this == other); }

    uint8_t b; ///< Blue, the first byte in memory.
    uint8_t g; ///< Green.
    uint8_t r; ///< Red.
    uint8_t a; ///< Alpha, the last byte.
};

static_assert(sizeof(CColor) == 4, "CColor must be exactly the four bytes of an ARGB8888 pixel");
