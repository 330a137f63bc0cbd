// SPDX-License-Identifier: Zlib
// The vector units that spans of pixels may use, and their intrinsics; and the one place that asks
// which of them this CPU has, for every span with vector forms. ZORV_X86 with GCC or Clang on x86:
// forms built with target attributes and chosen at run time, so one binary runs on every x86 CPU.
// ZORV_NEON on 64-bit ARM, where NEON is always there. Elsewhere, neither: the plain C++ forms,
// which give the same results, run alone.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORV_X86 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define ZORV_NEON 1
#endif

#include <cstddef>

// What a form of a span needs of the CPU: nothing for plain C++, or one vector unit.
enum class VectorUnit
{
    kPlain,
    kSse2,
    kSsse3,
    kAvx2,
    kNeon,
};

// Whether this CPU runs the unit's instructions.
inline bool CpuHas(VectorUnit unit)
{
    switch (unit)
    {
    case VectorUnit::kPlain:
        return true;
#if defined(ZORV_X86)
    // A span may be chosen by a static initializer, before the runtime has asked the CPU.
    case VectorUnit::kSse2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case VectorUnit::kSsse3:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
    case VectorUnit::kAvx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#elif defined(ZORV_NEON)
    case VectorUnit::kNeon:
        return true;
#endif
    default:
        return false;
    }
}

// How many of a span's forms this CPU runs, given the unit that each needs, plain C++ first and
// the fastest last: those before the first whose unit it lacks.
template <size_t N> int FormsThisCpuRuns(const VectorUnit (&needs)[N])
{
    int count = 0;
    while (count < int(N) && CpuHas(needs[count]))
        ++count;
    return count;
}
