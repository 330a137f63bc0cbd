// SPDX-License-Identifier: Zlib
// The instruction sets that spans of pixels may use, and their intrinsics; and the one place that
// asks which of them this CPU has, for every span with SIMD variants. ZORV_X86 with GCC or Clang on
// x86: variants built with target attributes and chosen at run time, so one binary runs on every x86
// CPU. ZORV_NEON on 64-bit ARM, where NEON is always there. ZORV_WASM_SIMD in WebAssembly built with
// -msimd128 (the web build): a module with SIMD instructions loads only where they run, so there is
// nothing to ask. Elsewhere, none: the plain C++ variants, which give the same results, run alone.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORV_X86 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define ZORV_NEON 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define ZORV_WASM_SIMD 1
#endif

#include <cstddef>

// What a SIMD variant of a span needs of the CPU: nothing for plain C++, or one instruction set.
enum class InstructionSet
{
    kPlain,
    kSse2,
    kSsse3,
    kAvx2,
    kNeon,
    kSimd128, // WebAssembly's 128-bit SIMD
};

// Whether this CPU runs the instruction set.
inline bool CpuHas(InstructionSet set)
{
    switch (set)
    {
    case InstructionSet::kPlain:
        return true;
#if defined(ZORV_X86)
    // A span may be chosen by a static initializer, before the runtime has asked the CPU.
    case InstructionSet::kSse2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case InstructionSet::kSsse3:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
    case InstructionSet::kAvx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#elif defined(ZORV_NEON)
    case InstructionSet::kNeon:
        return true;
#elif defined(ZORV_WASM_SIMD)
    case InstructionSet::kSimd128:
        return true;
#endif
    default:
        return false;
    }
}

// How many of a span's SIMD variants this CPU runs, given the instruction set that each needs, plain
// C++ first and the fastest last: those before the first whose instruction set it lacks.
template <size_t N> int VariantsThisCpuRuns(const InstructionSet (&needs)[N])
{
    int count = 0;
    while (count < int(N) && CpuHas(needs[count]))
        ++count;
    return count;
}
