// SPDX-License-Identifier: Zlib
// The readers' row store: every row order (flipped, mirrored, as columns, interlaced) puts every
// pixel where it belongs, in pictures small enough to be made at once and large enough to be kept
// first, row by row or in blocks, and filled a block at a time.
#include "image/RowStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The colour of the file's n-th pixel, in file order: no two alike.
CColor Mark(size_t n) { return CColor(uint32_t(n)); }

// Adam7's passes, as PNG draws them: first column and row, steps across and down.
const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// A row of the file: where each of its pixels stands in the picture, as (column, row).
using Row = std::vector<std::pair<int, int>>;

// The rows of a file of width x height in the order given, pixel by pixel, written out from what
// each order means rather than from the store's arithmetic.
std::vector<Row> FileRows(int width, int height, RowOrder order)
{
    std::vector<Row> rows;
    if (order.interlaced)
    {
        for (const auto& pass : kPass)
        {
            if (pass[0] >= width)
                continue;
            for (int y = pass[1]; y < height; y += pass[3])
            {
                rows.emplace_back();
                for (int x = pass[0]; x < width; x += pass[2])
                    rows.back().emplace_back(x, y);
            }
        }
        return rows;
    }
    for (int r = 0; r < height; ++r)
    {
        rows.emplace_back();
        for (int x = 0; x < width; ++x)
        {
            // The picture's line (row, or column) of the file's row, and the place along it.
            const int line = order.bottomUp ? height - 1 - r : r;
            const int along = order.rightToLeft ? width - 1 - x : x;
            rows.back().emplace_back(order.columns ? line : along, order.columns ? along : line);
        }
    }
    return rows;
}

struct Case
{
    std::string name;
    int width, height;
    RowOrder order;
    CRowStore::Start start;
};

// Delivers the file's rows as a reader does, wanted rows a block (whole blocks read at once where
// wholeBlocks), and checks the picture pixel by pixel; the first wrong one fails the case.
void Deliver(const Case& c, int wanted, bool wholeBlocks)
{
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.width << " x " << c.height << ", blocks of " << wanted
                                      << (wholeBlocks ? " read whole" : ""));
    const std::vector<Row> rows = FileRows(c.width, c.height, c.order);
    // The file's pixels before each row.
    std::vector<size_t> before(1, 0);
    for (const Row& row : rows)
        before.push_back(before.back() + row.size());
    CRowStore store(c.width, c.height, c.order, c.start);
    const int pictureWidth = c.order.columns ? c.height : c.width;
    ASSERT_EQ(store.ImageWidth(), pictureWidth);
    ASSERT_EQ(store.ImageHeight(), c.order.columns ? c.width : c.height);
    std::vector<CColor> block;
    for (int first = 0; first < int(rows.size());)
    {
        const int count = store.StartBlock(wanted);
        ASSERT_EQ(count, std::min(c.order.interlaced ? 1 : wanted, int(rows.size()) - first));
        if (wholeBlocks)
        {
            // The block's rows one after another, in file order, as one read fills them.
            block.clear();
            for (int k = 0; k < count; ++k)
                for (size_t x = 0; x < rows[first + k].size(); ++x)
                    block.push_back(Mark(before[first + k] + x));
            std::copy(block.begin(), block.end(), store.WholeBlock());
            store.PlaceWholeBlock();
        }
        else
            for (int k = 0; k < count; ++k)
            {
                CColor* to = store.BlockRow(k);
                // An interlaced row is a row of the picture of which the pass's pixels are written.
                for (size_t x = 0; x < rows[first + k].size(); ++x)
                    to[c.order.interlaced ? rows[first + k][x].first : int(x)] = Mark(before[first + k] + x);
            }
        store.FinishBlock();
        first += count;
    }
    const std::unique_ptr<CColor[]> picture(store.TakeImage());
    for (int r = 0; r < int(rows.size()); ++r)
        for (size_t x = 0; x < rows[r].size(); ++x)
        {
            const auto [column, row] = rows[r][x];
            const CColor got = picture[size_t(row) * pictureWidth + column];
            if (got.Packed() != Mark(before[r] + x).Packed())
            {
                const size_t n = got.Packed();
                const int from = int(std::upper_bound(before.begin(), before.end(), n) - before.begin()) - 1;
                FAIL() << "the file's row " << r << ", pixel " << x << " belongs at (" << column << ", " << row
                       << "), which holds row " << from << ", pixel " << (n - before[size_t(from)]);
            }
        }
}

RowOrder Order(bool rightToLeft, bool bottomUp, bool columns)
{
    RowOrder order;
    order.rightToLeft = rightToLeft;
    order.bottomUp = bottomUp;
    order.columns = columns;
    return order;
}

TEST(CRowStore, PutsEveryPixelWhereItsOrderSays)
{
    std::vector<Case> cases;
    // Small pictures are made at once; one of 1103 x 499 (more than 2^19 pixels) is kept until a
    // third of it came, unless the file showed that it delivers, and one of 1 x 600000 is all rows
    // of a pixel. Odd sides, so that a wrong middle shows.
    const struct
    {
        int width, height;
        CRowStore::Start start;
    } sizes[] = {{37, 23, CRowStore::kMakeImageOnceEnoughRead},
                 {1103, 499, CRowStore::kMakeImageOnceEnoughRead},
                 {1103, 499, CRowStore::kMakeImageNow},
                 {1, 600001, CRowStore::kMakeImageOnceEnoughRead}};
    for (const auto& size : sizes)
        for (int turn = 0; turn < 8; ++turn)
            cases.push_back({std::string(turn & 4 ? "columns" : "rows") + (turn & 2 ? ", bottom up" : "") +
                                 (turn & 1 ? ", right to left" : ""),
                             size.width, size.height, Order(turn & 1, turn & 2, turn & 4), size.start});
    for (const Case& c : cases)
        for (int wanted : {1, 7, 16})
            for (bool whole : {false, true})
            {
                if (c.width == 1 && wanted == 7)
                    continue;
                Deliver(c, wanted, whole);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
}

TEST(CRowStore, PutsInterlacedPassesInTheirPlaces)
{
    RowOrder interlaced;
    interlaced.interlaced = true;
    // Pictures narrower or lower than a pass's first pixel have passes of no rows or no columns.
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 9}, {5, 5}, {8, 8}, {37, 23}, {1103, 499}, {1, 600001}, {600001, 1}};
    for (const auto& size : sizes)
        for (int wanted : {1, 16})
        {
            Deliver({"interlaced", size.width, size.height, interlaced, CRowStore::kMakeImageOnceEnoughRead}, wanted,
                    false);
            if (::testing::Test::HasFatalFailure())
                return;
        }
}

} // namespace
