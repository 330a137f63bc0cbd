// SPDX-License-Identifier: Zlib
// Spans of file pixels widened into colours many at a time, for the kinds whose decoding is the
// same for every pixel: 24-bit blue-green-red, 8-bit grey and 16-bit five-five-five. With SSSE3
// where the CPU has it (chosen once, with GCC or Clang), with NEON on 64-bit ARM, or in plain C++;
// every SIMD variant gives the same colours as the reader's one-pixel decoders.
#pragma once

#include <zorv/CColor.h>

#include <cstddef>
#include <cstdint>

namespace decoders {

struct WideningVariant
{
    // count pixels of kBytes bytes each, from from on, into colours from to on.
    using Span = void (*)(const uint8_t* from, CColor* to, size_t count);
    const char* name; // "plain", "ssse3" or "neon"
    Span bgr24;       // blue, green, red; opaque
    Span grey8;       // the grey in all three; opaque
    Span rgb555;      // two bytes, low first: blue in bits 0-4, green 5-9, red 10-14, shifted up by 3
};

// The SIMD variants this CPU runs: plain C++ first, the fastest last.
int WideningVariants(const WideningVariant** variants);

// The fastest of them.
const WideningVariant& Widening();

} // namespace decoders
