// SPDX-License-Identifier: Zlib
// The vector units that spans of pixels may use, and their intrinsics. ZORV_X86 with GCC or Clang on
// x86: forms built with target attributes and chosen at run time by __builtin_cpu_supports, so one
// binary runs on every x86 CPU. ZORV_NEON on 64-bit ARM, where NEON is always there. Elsewhere,
// neither: the plain C++ forms, which give the same results, run alone.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZORV_X86 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#define ZORV_NEON 1
#endif
