// SPDX-License-Identifier: Zlib
// The TGA reader on streams, which can neither tell their length nor seek: FIFOs, after a peek too.
#include "TgaReadCases.h"

#include <memory>

namespace {

#ifndef _WIN32
TEST(TgaDecodeStream, FromAnOpenFifoAfterAPeek)
{
    // What a program that tells files apart by their first bytes does: it peeks, then hands the
    // open file to the reader, which gets every byte still.
    const Layout layout = PositionalFile(40, 30, 24, true, 0x00);
    const Bytes whole = layout.file.Whole();
    const std::string fifo = ScratchPath("peeked-fifo");
    const CFifoWriter writer(fifo, whole);
    FileHandle* file = gFile.Open(fifo.c_str(), "rb");
    uint8_t first[18];
    ASSERT_EQ(gFile.Peek(file, first, 18), 18);
    EXPECT_TRUE(std::equal(first, first + 18, whole.begin()));
    int width = 0, height = 0;
    const std::unique_ptr<CColor[]> pixels(gTga.Load(file, &width, &height));
    gFile.Close(file);
    ASSERT_EQ((std::pair<int, int>(width, height)), (std::pair<int, int>(40, 30)));
    for (size_t i = 0; i < layout.expected.size(); ++i)
        ASSERT_EQ(pixels[i].Packed(), layout.expected[i]) << i;
}

TEST(TgaDecodeStream, EveryLayoutFromAFifo)
{
    for (const Case& c : DecodeCases())
        for (uint8_t descriptor : {0x00, 0x10, 0x20, 0x30})
        {
            SCOPED_TRACE(::testing::Message() << c.name << ", descriptor " << int(descriptor));
            TgaFixture file = c.file;
            file.descriptor = descriptor;
            // The same file from a regular file is the reference.
            const Loaded expected = LoadBytes(file.Whole());
            const Loaded loaded = LoadThroughFifo(file.Whole());
            EXPECT_EQ(loaded.width, expected.width);
            EXPECT_EQ(loaded.height, expected.height);
            EXPECT_EQ(loaded.pixels, expected.pixels);
        }
}

TEST(TgaDecodeStream, MixesOfShortAndLongPackets)
{
    for (const PacketMix& kind : kPacketMixes)
    {
        SCOPED_TRACE(kind.name);
        const Layout layout = PacketMixFile(kind, 1001, 1100, 0x00, 5);
        const Loaded loaded = LoadThroughFifo(layout.file.Whole());
        ASSERT_EQ(loaded.pixels.size(), layout.expected.size());
        EXPECT_TRUE(loaded.pixels == layout.expected);
    }
}

TEST(TgaDecodeStream, LargeImagesInEveryOrientation)
{
    // More pixels than an image made at once. From a FIFO the first rows are kept until the
    // stream has delivered enough, then put in place, and the rest go straight to their rows; a
    // regular file shows the first of its data, then is read again from there.
    for (bool fifo : {true, false})
        for (uint8_t depth : {24, 32})
            for (bool rle : {false, true})
                for (uint8_t descriptor : {0x00, 0x10, 0x20, 0x30})
                {
                    SCOPED_TRACE(::testing::Message() << (fifo ? "FIFO, " : "file, ") << int(depth) << " bits, rle "
                                                      << rle << ", descriptor " << int(descriptor));
                    const Layout layout = PositionalFile(1024, 700, depth, rle, descriptor);
                    const Loaded loaded = fifo ? LoadThroughFifo(layout.file.Whole()) : LoadBytes(layout.file.Whole());
                    ASSERT_EQ(loaded.pixels.size(), layout.expected.size());
                    EXPECT_TRUE(loaded.pixels == layout.expected);
                }
}

TEST(TgaDecodeStream, PhotoSizesWithOddWidths)
{
    // Until a third of the image has come, its rows are kept as they arrive, in a region that grows
    // many times by rows of an odd width: here past 8 MiB of them, as a photo's rows through a pipe.
    const struct
    {
        int width;
        int height;
        uint8_t depth;
        bool rle;
        uint8_t descriptor;
    } cases[] = {{2999, 1777, 24, false, 0x00},
                 {2999, 1777, 24, true, 0x20},
                 {4000, 3000, 24, false, 0x00},
                 {2999, 2501, 8, false, 0x00},
                 {2999, 2501, 8, true, 0x30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << int(c.depth) << " bits, rle "
                                          << c.rle << ", descriptor " << int(c.descriptor));
        const Layout layout = PositionalFile(c.width, c.height, c.depth, c.rle, c.descriptor);
        const Loaded loaded = LoadThroughFifo(layout.file.Whole());
        ASSERT_EQ(loaded.pixels.size(), layout.expected.size());
        EXPECT_TRUE(loaded.pixels == layout.expected);
    }
}

TEST(TgaDecodeStream, LargeColorMappedImageGrowsAsItArrives)
{
    TgaFixture f = ColorMapped(9, 8, 0, 24, {1, 2, 3}, 1, 3000, {});
    f.height = 700; // 2.1 MB of indices, more than the first guess
    const int runs = 3000 * 700 / 128;
    for (int packet = 0; packet < runs; ++packet)
        f.data.insert(f.data.end(), {0xFF, 0});
    const int rest = 3000 * 700 - runs * 128;
    f.data.push_back(uint8_t(rest - 1)); // a raw packet of the last pixels, outside the map
    f.data.insert(f.data.end(), size_t(rest), 1);
    const Loaded loaded = LoadThroughFifo(f.Whole());
    ASSERT_EQ(loaded.pixels.size(), 3000u * 700u);
    EXPECT_EQ(loaded.pixels.front(), Argb(3, 2, 1));
    EXPECT_EQ(loaded.pixels[3000 * 699 - 1], Argb(3, 2, 1));
    EXPECT_EQ(loaded.pixels.back(), kBlack);
}

#endif

} // namespace
