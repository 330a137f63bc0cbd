// SPDX-License-Identifier: Zlib
// The one answer to which instruction sets this CPU has, against what the system says of the CPU.
#include "base/CpuDispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

#if defined(ZORV_X86)
// The flags of the first CPU in /proc/cpuinfo, each between spaces; empty where there is none.
std::string CpuFlags()
{
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("flags", 0) == 0)
            return line.substr(line.find(':') + 1) + " ";
    return "";
}
#endif

TEST(CpuDispatch, AsTheSystemSaysOfTheCpu)
{
    EXPECT_TRUE(CpuHas(InstructionSet::kPlain));
#if defined(ZORV_X86)
    const std::string flags = CpuFlags();
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    for (const auto& [unit, flag] :
         {std::pair{InstructionSet::kSse2, " sse2 "}, std::pair{InstructionSet::kSsse3, " ssse3 "},
          std::pair{InstructionSet::kAvx2, " avx2 "}})
        EXPECT_EQ(CpuHas(unit), flags.find(flag) != std::string::npos) << flag;
    EXPECT_FALSE(CpuHas(InstructionSet::kNeon));
    EXPECT_FALSE(CpuHas(InstructionSet::kSimd128));
#elif defined(ZORV_NEON)
    EXPECT_TRUE(CpuHas(InstructionSet::kNeon));
    EXPECT_FALSE(CpuHas(InstructionSet::kSse2));
    EXPECT_FALSE(CpuHas(InstructionSet::kSimd128));
#elif defined(ZORV_WASM_SIMD)
    EXPECT_TRUE(CpuHas(InstructionSet::kSimd128));
    for (InstructionSet unit :
         {InstructionSet::kSse2, InstructionSet::kSsse3, InstructionSet::kAvx2, InstructionSet::kNeon})
        EXPECT_FALSE(CpuHas(unit));
#else
    for (InstructionSet unit : {InstructionSet::kSse2, InstructionSet::kSsse3, InstructionSet::kAvx2,
                                InstructionSet::kNeon, InstructionSet::kSimd128})
        EXPECT_FALSE(CpuHas(unit));
#endif
}

TEST(CpuDispatch, VariantsUpToTheFirstInstructionSetTheCpuLacks)
{
    // No CPU has both SSE2 and NEON: the variants that follow the one it lacks are not run either.
    const InstructionSet needs[] = {InstructionSet::kPlain, InstructionSet::kSse2, InstructionSet::kNeon,
                                    InstructionSet::kPlain};
    EXPECT_EQ(VariantsThisCpuRuns(needs), CpuHas(InstructionSet::kSse2) ? 2 : 1);
}

} // namespace
