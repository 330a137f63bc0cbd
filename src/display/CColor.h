// One 32-bit colour, laid out in memory as blue, green, red, alpha: SDL_PIXELFORMAT_ARGB8888.
#pragma once

#include <cstddef>
#include <cstdint>

class CColor
{
  public:
    // Opaque black.
    constexpr CColor() : b(0), g(0), r(0), a(255) {}
    constexpr CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : b(blue), g(green), r(red), a(alpha)
    {}
    // From the packed word 0xAARRGGBB, unchanged.
    constexpr explicit CColor(uint32_t argb)
        : b(uint8_t(argb)), g(uint8_t(argb >> 8)), r(uint8_t(argb >> 16)), a(uint8_t(argb >> 24))
    {}

    // The packed word 0xAARRGGBB, which is also these four bytes read as a little-endian word.
    constexpr uint32_t Packed() const { return b | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24; }

    // Arrays of colours are images and framebuffers, often megabytes: large ones ask the kernel for
    // huge pages before their first touch, which makes their page faults about 500 times fewer.
    static void* operator new[](size_t bytes);
    static void operator delete[](void* block) noexcept;

    constexpr bool operator==(CColor other) const { return Packed() == other.Packed(); }
    constexpr bool operator!=(CColor other) const { return !(*this == other); }

    uint8_t b;
    uint8_t g;
    uint8_t r;
    uint8_t a;
};

static_assert(sizeof(CColor) == 4, "CColor must be exactly the four bytes of an ARGB8888 pixel");
