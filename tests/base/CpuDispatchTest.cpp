// SPDX-License-Identifier: Zlib
// The one answer to which vector units this CPU has, against what the system says of the CPU.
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
    EXPECT_TRUE(CpuHas(VectorUnit::kPlain));
#if defined(ZORV_X86)
    const std::string flags = CpuFlags();
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    for (const auto& [unit, flag] : {std::pair{VectorUnit::kSse2, " sse2 "}, std::pair{VectorUnit::kSsse3, " ssse3 "},
                                     std::pair{VectorUnit::kAvx2, " avx2 "}})
        EXPECT_EQ(CpuHas(unit), flags.find(flag) != std::string::npos) << flag;
    EXPECT_FALSE(CpuHas(VectorUnit::kNeon));
#elif defined(ZORV_NEON)
    EXPECT_TRUE(CpuHas(VectorUnit::kNeon));
    EXPECT_FALSE(CpuHas(VectorUnit::kSse2));
#else
    for (VectorUnit unit : {VectorUnit::kSse2, VectorUnit::kSsse3, VectorUnit::kAvx2, VectorUnit::kNeon})
        EXPECT_FALSE(CpuHas(unit));
#endif
}

TEST(CpuDispatch, FormsUpToTheFirstUnitTheCpuLacks)
{
    // No CPU has both SSE2 and NEON: the forms that follow the one it lacks are not run either.
    const VectorUnit needs[] = {VectorUnit::kPlain, VectorUnit::kSse2, VectorUnit::kNeon, VectorUnit::kPlain};
    EXPECT_EQ(FormsThisCpuRuns(needs), CpuHas(VectorUnit::kSse2) ? 2 : 1);
}

} // namespace
