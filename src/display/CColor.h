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
    /// Opaque black: red, green and blue 0, alpha 255.
    constexpr CColor() : b(0), g(0), r(0), a(255) {}
    /// The colour of the given channels.
    /// @param red the red channel, 0 to 255.
    /// @param green the green channel, 0 to 255.
    /// @param blue the blue channel, 0 to 255.
    /// @param alpha the alpha channel, 0 (transparent) to 255 (opaque).
    constexpr CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : b(blue), g(green), r(red), a(alpha)
    {}
    /// The colour of a packed word 0xAARRGGBB, unchanged.
    /// @param argb the word: alpha in bits 24 to 31, red in 16 to 23, green in 8 to 15, blue in 0 to 7.
    constexpr explicit CColor(uint32_t argb)
        : b(uint8_t(argb)), g(uint8_t(argb >> 8)), r(uint8_t(argb >> 16)), a(uint8_t(argb >> 24))
    {}

    /// The colour as one word.
    /// @return the packed word 0xAARRGGBB, which is also these four bytes read as a little-endian
    ///         word.
    constexpr uint32_t Packed() const { return b | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24; }

    /// Storage for arrays of colours (new CColor[n]): large ones are advised onto huge pages
    /// before their first touch, which makes their page faults far fewer. Release with delete[].
    /// @param bytes the array's size in bytes.
    /// @return the storage; a failure throws std::bad_alloc.
    static void* operator new[](size_t bytes);
    /// Releases what operator new[] gave.
    /// @param block the array's storage.
    static void operator delete[](void* block) noexcept;

    /// Compares all four bytes, alpha included.
    /// @param other the other colour.
    /// @return whether they are all equal.
    constexpr bool operator==(CColor other) const { return Packed() == other.Packed(); }
    /// Compares all four bytes, alpha included.
    /// @param other the other colour.
    /// @return whether any of them differs.
    constexpr bool operator!=(CColor other) const { return !(*this == other); }

    uint8_t b; ///< Blue, the first byte in memory.
    uint8_t g; ///< Green.
    uint8_t r; ///< Red.
    uint8_t a; ///< Alpha, the last byte: 0 transparent, 255 opaque.
};

static_assert(sizeof(CColor) == 4, "CColor must be exactly the four bytes of an ARGB8888 pixel");
