// SPDX-License-Identifier: Zlib
// The TGA reader: what every accepted layout decodes to, from small files and from large ones.
#include "TgaReadCases.h"

#include <climits>
#include <cstdio>
#include <memory>

namespace {

class TgaDecode : public ::testing::TestWithParam<Case>
{};

TEST_P(TgaDecode, GivesTheTopDownImage)
{
    const Case& c = GetParam();
    const Loaded loaded = LoadBytes(c.file.Whole());
    EXPECT_EQ(loaded.width, c.width);
    EXPECT_EQ(loaded.height, c.height);
    EXPECT_THAT(loaded.pixels, ::testing::ElementsAreArray(c.pixels));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TgaDecode, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TgaDecodeLarge, RunLengthImageBiggerThanTheFirstGuess)
{
    // 1024 x 1024 32-bit from a handful of run packets: the array grows as packets deliver.
    TgaFixture f = Fixture(10, 32, 0x20, 1024, 1024, {});
    for (int packet = 0; packet < 1024 * 1024 / 128; ++packet)
    {
        f.data.push_back(0xFF);
        f.data.insert(f.data.end(), {uint8_t(packet), uint8_t(packet >> 8), 0, 255});
    }
    const Loaded loaded = LoadBytes(f.Whole());
    ASSERT_EQ(loaded.pixels.size(), 1024u * 1024u);
    for (int i : {0, 127, 128, 500000, 1024 * 1024 - 1})
        EXPECT_EQ(loaded.pixels[i], Argb(0, uint8_t((i / 128) >> 8), uint8_t(i / 128))) << i;
}

TEST(TgaDecodeLarge, ManyBlocksOfRowsInEveryOrientation)
{
    // Rows of 4000 and 3000 bytes: the reader's blocks hold several rows and the last is partial.
    for (uint8_t depth : {24, 32})
        for (bool rle : {false, true})
            for (uint8_t descriptor : {0x00, 0x10, 0x20, 0x30})
            {
                SCOPED_TRACE(::testing::Message()
                             << int(depth) << " bits, rle " << rle << ", descriptor " << int(descriptor));
                const Layout layout = PositionalFile(1000, 301, depth, rle, descriptor);
                const Loaded loaded = LoadBytes(layout.file.Whole());
                ASSERT_EQ(loaded.pixels.size(), layout.expected.size());
                EXPECT_TRUE(loaded.pixels == layout.expected);
            }
}

#ifndef _WIN32
TEST(TgaDecodeLarge, FromAnOpenFilePastTwoGigabytes)
{
    // A large image, which a seekable file is read ahead of and sought back into, at an offset
    // that a 32-bit position cannot hold: in a sparse file of 2 GiB of holes.
    const Layout layout = PositionalFile(1024, 700, 32, false, 0x20);
    const Bytes whole = layout.file.Whole();
    const std::string path = ScratchPath("past-2gib.tga");
    const int64_t offset = (int64_t(1) << 31) + 12345;
    FILE* sparse = std::fopen(path.c_str(), "wb");
    ASSERT_NE(sparse, nullptr);
    ASSERT_EQ(fseeko(sparse, off_t(offset), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(whole.data(), 1, whole.size(), sparse), whole.size());
    ASSERT_EQ(std::fclose(sparse), 0);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    gFile.Seek(file, INT32_MAX, SEEK_SET);
    gFile.Skip(file, int32_t(offset - INT32_MAX));
    int width = 0, height = 0;
    const std::unique_ptr<CColor[]> pixels(gTga.Load(file, &width, &height));
    gFile.Close(file);
    std::remove(path.c_str());
    ASSERT_EQ((std::pair<int, int>(width, height)), (std::pair<int, int>(1024, 700)));
    for (size_t i = 0; i < layout.expected.size(); ++i)
        ASSERT_EQ(pixels[i].Packed(), layout.expected[i]) << i;
}
#endif

TEST(TgaDecodeLarge, EverySixteenBitValue)
{
    // 256 x 256 pixels, one of each value, raw and in raw packets: five bits each of blue, green
    // and red, shifted up by three; bit 15 ignored.
    for (uint8_t type : {2, 10})
    {
        TgaFixture f = Fixture(type, 16, 0x20, 256, 256, {});
        std::vector<uint32_t> expected;
        for (uint32_t v = 0; v < 65536; ++v)
        {
            if (type == 10 && v % 128 == 0)
                f.data.push_back(0x7F);
            PutU16(f.data, uint16_t(v));
            expected.push_back(Argb(uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3)));
        }
        EXPECT_TRUE(LoadBytes(f.Whole()).pixels == expected) << "type " << int(type);
    }
}

TEST(TgaDecodeLarge, MixesOfShortAndLongPacketsAtEveryDepth)
{
    // Rows of odd widths, narrower and wider than a packet, in two orientations; the larger images
    // are read in several blocks and made once a quarter of them has been shown.
    for (const PacketMix& kind : kPacketMixes)
        for (int width : {1, 7, 17, 130, 1001})
            for (uint8_t descriptor : {0x00, 0x30})
            {
                SCOPED_TRACE(::testing::Message()
                             << kind.name << ", width " << width << ", descriptor " << int(descriptor));
                const Layout layout =
                    PacketMixFile(kind, width, width == 1001 ? 1100 : 40, descriptor, unsigned(width));
                const Loaded loaded = LoadBytes(layout.file.Whole());
                ASSERT_EQ(loaded.pixels.size(), layout.expected.size());
                EXPECT_TRUE(loaded.pixels == layout.expected);
            }
}

} // namespace
