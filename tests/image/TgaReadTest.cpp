// SPDX-License-Identifier: Zlib
// The TGA reader: what every accepted layout decodes to, from small files and from large ones.
#include "TgaReadCases.h"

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
