// SPDX-License-Identifier: Zlib
// The SIMD variants of LightSpan, plain C++ and each instruction set's, for the tests and the benchmarks that
// compare them; a program calls LightSpan, which takes the fastest.
#pragma once

#include <zorv/CColor.h>

struct LightSpanVariant
{
    using Function = void (*)(const CColor* background, const CColor* light, CColor* out, int count);
    const char* name; // "plain", "sse2", "avx2", "neon" or "simd128"
    Function span;
};

// The variants this CPU runs: plain C++ first, the fastest last. Returns how many, the first of
// them in *variants.
int LightSpanVariants(const LightSpanVariant** variants);
