// SPDX-License-Identifier: Zlib
// New images: opaque black pixels, and a side below 0 or more pixels than memory holds ending with
// the image's line, or given back as its Error by the recoverable twin.
#include <zorv/Image.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using ImageDeathTest = ::testing::Test;

// Sizes that make no image, with their lines: sides below 0, and more pixels than half the address
// space holds, which no allocator is asked for.
const struct
{
    int width;
    int height;
    ErrorKind kind;
    const char* line;
} kRefused[] = {
    {-1, 5, ErrorKind::kSize, "Image -1x5 : Wrong size"},
    {7, -2, ErrorKind::kSize, "Image 7x-2 : Wrong size"},
    {INT_MIN, INT_MIN, ErrorKind::kSize, "Image -2147483648x-2147483648 : Wrong size"},
    {INT_MAX, INT_MAX, ErrorKind::kMemory, "Image 2147483647x2147483647 : Out of memory"},
    {INT_MAX, 1 << 30 | 1, ErrorKind::kMemory, "Image 2147483647x1073741825 : Out of memory"},
};

TEST(Image, HasOpaqueBlackPixels)
{
    for (const auto& size : {std::pair<int, int>{37, 23}, {1, 1}, {0, 5}, {4, 0}})
    {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Image made(size.first, size.second);
        Image tried;
        ASSERT_FALSE(Image::TryMake(size.first, size.second, &tried));
        for (const Image* image : {&made, &tried})
        {
            EXPECT_EQ(image->width, size.first);
            EXPECT_EQ(image->height, size.second);
            for (int y = 0; y < size.second; ++y)
                for (int x = 0; x < size.first; ++x)
                    ASSERT_EQ(image->At(x, y).Packed(), 0xFF000000u) << x << ", " << y;
        }
    }
}

TEST(Image, TryMakeSaysWhyThereIsNone)
{
    for (const auto& refused : kRefused)
    {
        SCOPED_TRACE(refused.line);
        Image image(2, 3);
        image.At(1, 2) = CColor(1, 2, 3);
        const Error error = Image::TryMake(refused.width, refused.height, &image);
        EXPECT_EQ(error.kind, refused.kind);
        EXPECT_EQ(error.line, refused.line);
        EXPECT_EQ(error.reason, 0);
        // The image is as it was.
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.At(1, 2).Packed(), CColor(1, 2, 3).Packed());
    }
}

TEST_F(ImageDeathTest, ABadOrTooLargeSizeEndsWithItsLine)
{
    for (const auto& refused : kRefused)
        EXPECT_FATAL(const Image image(refused.width, refused.height), std::string(refused.line) + "\n");
#if !defined(ZORV_EMULATED) && !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
    // More than the memory left: 256 MiB of pixels where 64 MiB more can be mapped. (The cap needs
    // the address space that the sanitizers take for their shadow, and an emulator reserves some
    // of its own.)
    EXPECT_FATAL(
        {
            ASSERT_TRUE(LimitMemoryTo(size_t(64) << 20));
            const Image image(8192, 8192);
        },
        "Image 8192x8192 : Out of memory\n");
#endif
}

} // namespace
