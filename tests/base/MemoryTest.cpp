// SPDX-License-Identifier: Zlib
// Growing regions: what they hold survives every growth, by odd sizes past many huge pages, and
// also where the system cannot grow the mapping in place.
#include "base/Memory.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>

namespace {

uint8_t PatternAt(size_t i) { return uint8_t(i * 2654435761u >> 13); }

void Fill(memory::CRegion& region, size_t from, size_t to)
{
    uint8_t* bytes = static_cast<uint8_t*>(region.Data());
    for (size_t i = from; i < to; ++i)
        bytes[i] = PatternAt(i);
}

// The first offset in [0, to) whose byte is not the pattern's, or to.
size_t FirstDifference(const memory::CRegion& region, size_t to)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(region.Data());
    for (size_t i = 0; i < to; ++i)
        if (bytes[i] != PatternAt(i))
            return i;
    return to;
}

TEST(CRegion, KeepsWhatItHoldsWhileGrowingByOddSizes)
{
    // Rows of an odd width, as a stream of a photo's rows brings them: 2999 pixels of colour.
    constexpr size_t kRow = 2999 * 4;
    memory::CRegion region;
    size_t filled = 0;
    for (size_t rows = 1; rows <= 1777; rows = rows * 3 / 2 + 1)
    {
        region.Reserve(rows * kRow);
        ASSERT_GE(region.Size(), rows * kRow);
        ASSERT_EQ(FirstDifference(region, filled), filled) << rows << " rows";
        Fill(region, filled, rows * kRow);
        filled = rows * kRow;
    }
    EXPECT_GT(filled, size_t(8) << 20);
    // Room it has already is no growth.
    const void* data = region.Data();
    region.Reserve(filled / 2);
    EXPECT_EQ(region.Data(), data);
    region.Release();
    EXPECT_EQ(region.Data(), nullptr);
    EXPECT_EQ(region.Size(), 0u);
}

#ifdef __linux__
TEST(CRegion, GrowsWhereTheMappingIsInPieces)
{
    // Advice on part of the mapping splits it, and the system then refuses to grow the whole.
    memory::CRegion region;
    const size_t first = (size_t(5) << 20) + 12345;
    region.Reserve(first);
    Fill(region, 0, first);
    ASSERT_EQ(madvise(region.Data(), 4096, MADV_NOHUGEPAGE), 0);
    const size_t grown = (size_t(23) << 20) + 777;
    region.Reserve(grown);
    ASSERT_GE(region.Size(), grown);
    EXPECT_EQ(FirstDifference(region, first), first);
    Fill(region, first, grown);
    EXPECT_EQ(FirstDifference(region, grown), grown);
}
#endif

} // namespace
