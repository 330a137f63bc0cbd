// SPDX-License-Identifier: Zlib
// The TGA reader: what every accepted layout decodes to, and every refusal with its exact line.
#include <zorv/CTga.h>

#include "TestSupport.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

struct Loaded
{
    int width = -1;
    int height = -1;
    std::vector<uint32_t> pixels; // packed 0xAARRGGBB, top row first
};

Loaded LoadFile(const std::string& path)
{
    Loaded result;
    const std::unique_ptr<CColor[]> pixels(gTga.Load(path.c_str(), &result.width, &result.height));
    EXPECT_NE(pixels, nullptr);
    for (int i = 0; i < result.width * result.height; ++i)
        result.pixels.push_back(pixels[i].Packed());
    return result;
}

Loaded LoadBytes(const Bytes& bytes) { return LoadFile(WriteScratch("image.tga", bytes)); }

constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return CColor(r, g, b, a).Packed(); }
constexpr uint32_t kBlack = 0xFF000000u;

// Four distinct 32-bit pixels, as file bytes (blue, green, red, alpha) and as what they decode to.
const Bytes kA = {1, 2, 3, 4}, kB = {5, 6, 7, 8}, kC = {9, 10, 11, 12}, kD = {13, 14, 15, 16};
const uint32_t A = Argb(3, 2, 1, 4), B = Argb(7, 6, 5, 8), C = Argb(11, 10, 9, 12), D = Argb(15, 14, 13, 16);

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Drop(const Bytes& pixel, size_t keep) { return Bytes(pixel.begin(), pixel.begin() + keep); }

struct Case
{
    const char* name;
    TgaFixture file;
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

TgaFixture Fixture(uint8_t type, uint8_t depth, uint8_t descriptor, uint16_t width, uint16_t height, Bytes data)
{
    TgaFixture f;
    f.imageType = type;
    f.pixelDepth = depth;
    f.descriptor = descriptor;
    f.width = width;
    f.height = height;
    f.data = std::move(data);
    return f;
}

TgaFixture ColorMapped(uint8_t type, uint8_t depth, uint16_t start, uint8_t mapDepth, Bytes map, uint16_t entries,
                       uint16_t width, Bytes data)
{
    TgaFixture f = Fixture(type, depth, 0x20, width, 1, std::move(data));
    f.colorMapType = 1;
    f.colorMapStart = start;
    f.colorMapLength = entries;
    f.colorMapDepth = mapDepth;
    f.colorMap = std::move(map);
    return f;
}

std::vector<Case> DecodeCases()
{
    // The file's rows are A B, then C D.
    const Bytes quad = Concat({kA, kB, kC, kD});
    const Bytes quad24 = Concat({Drop(kA, 3), Drop(kB, 3), Drop(kC, 3), Drop(kD, 3)});
    auto opaque = [](uint32_t p) { return p | 0xFF000000u; };
    std::vector<Case> cases = {
        {"TopDown32", Fixture(2, 32, 0x28, 2, 2, quad), 2, 2, {A, B, C, D}},
        {"BottomUp32", Fixture(2, 32, 0x08, 2, 2, quad), 2, 2, {C, D, A, B}},
        {"TopDownMirrored32", Fixture(2, 32, 0x38, 2, 2, quad), 2, 2, {B, A, D, C}},
        {"BottomUpMirrored32", Fixture(2, 32, 0x18, 2, 2, quad), 2, 2, {D, C, B, A}},
        {"BottomUpThreeRows32", Fixture(2, 32, 0x00, 1, 3, Concat({kA, kB, kC})), 1, 3, {C, B, A}},
        {"TopDown24", Fixture(2, 24, 0x20, 2, 2, quad24), 2, 2, {opaque(A), opaque(B), opaque(C), opaque(D)}},
        {"BottomUp24", Fixture(2, 24, 0x00, 2, 2, quad24), 2, 2, {opaque(C), opaque(D), opaque(A), opaque(B)}},
        {"TopDownMirrored24", Fixture(2, 24, 0x30, 2, 2, quad24), 2, 2, {opaque(B), opaque(A), opaque(D), opaque(C)}},
        {"BottomUpMirrored24", Fixture(2, 24, 0x10, 2, 2, quad24), 2, 2, {opaque(D), opaque(C), opaque(B), opaque(A)}},
        // Alpha comes from the fourth byte whatever the descriptor's alpha bits say.
        {"AlphaWithoutAlphaBits", Fixture(2, 32, 0x20, 1, 1, {1, 2, 3, 4}), 1, 1, {Argb(3, 2, 1, 4)}},
        {"SixteenBitShiftedNotScaled",
         Fixture(2, 16, 0x20, 2, 1, {255, 127, 255, 255}),
         2,
         1,
         {Argb(248, 248, 248), Argb(248, 248, 248)}},
        {"SixteenBitChannels",
         Fixture(2, 16, 0x20, 3, 1, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C}),
         3,
         1,
         {Argb(0, 0, 248), Argb(0, 248, 0), Argb(248, 0, 0)}},
        {"EightBitTrueColorIsBlack", Fixture(2, 8, 0x20, 2, 1, {200, 17}), 2, 1, {kBlack, kBlack}},
        {"Grey8", Fixture(3, 8, 0x20, 2, 1, {0, 130}), 2, 1, {Argb(0, 0, 0), Argb(130, 130, 130)}},
        {"Grey16TakesTheSecondByte", Fixture(3, 16, 0x20, 1, 1, {10, 200}), 1, 1, {Argb(200, 200, 200)}},
        {"Grey32TakesTheFourthByte", Fixture(3, 32, 0x20, 1, 1, {1, 2, 3, 90}), 1, 1, {Argb(90, 90, 90)}},
        {"GreyBottomUp", Fixture(3, 8, 0x00, 1, 2, {10, 20}), 1, 2, {Argb(20, 20, 20), Argb(10, 10, 10)}},
        // Indices 9, 10, 11, 12 with the map starting at 10: outside the map is opaque black.
        {"ColorMapStart",
         ColorMapped(1, 8, 10, 24, {1, 2, 3, 4, 5, 6}, 2, 4, {9, 10, 11, 12}),
         4,
         1,
         {kBlack, Argb(3, 2, 1), Argb(6, 5, 4), kBlack}},
        {"ColorMap15Bit",
         ColorMapped(1, 8, 0, 15, {0x1F, 0x80, 0x00, 0x7C}, 2, 2, {1, 0}),
         2,
         1,
         {Argb(248, 0, 0), Argb(0, 0, 248)}},
        {"ColorMap16Bit", ColorMapped(1, 8, 0, 16, {0xE0, 0x03}, 1, 1, {0}), 1, 1, {Argb(0, 248, 0)}},
        {"ColorMap32Bit", ColorMapped(1, 8, 0, 32, {1, 2, 3, 4}, 1, 1, {0}), 1, 1, {Argb(3, 2, 1, 4)}},
        {"ColorMapSixteenBitIndex",
         ColorMapped(1, 16, 0, 24, Concat({Bytes(3 * 300, 0), {7, 8, 9}}), 301, 2, {0x2C, 0x01, 0x2D, 0x01}),
         2,
         1,
         {Argb(9, 8, 7), kBlack}},
        {"ColorMapIndexBelowStartWrapsNothing",
         ColorMapped(1, 16, 5, 24, {1, 2, 3}, 1, 1, {0xFF, 0xFF}),
         1,
         1,
         {kBlack}},
        {"RunLengthTrueColor", Fixture(10, 32, 0x20, 3, 1, Concat({{0x81}, kA, {0x00}, kB})), 3, 1, {A, A, B}},
        {"RunLengthAcrossRows", Fixture(10, 32, 0x20, 2, 2, Concat({{0x82}, kA, {0x00}, kB})), 2, 2, {A, A, A, B}},
        {"RunLengthAcrossRowsBottomUp",
         Fixture(10, 32, 0x00, 2, 2, Concat({{0x02}, kA, kB, kC, {0x00}, kD})),
         2,
         2,
         {C, D, A, B}},
        {"RunLength24", Fixture(10, 24, 0x30, 2, 1, Concat({{0x81}, Drop(kA, 3)})), 2, 1, {opaque(A), opaque(A)}},
        {"RunLengthGrey",
         Fixture(11, 8, 0x20, 4, 1, {0x83, 77}),
         4,
         1,
         {Argb(77, 77, 77), Argb(77, 77, 77), Argb(77, 77, 77), Argb(77, 77, 77)}},
        {"RunLengthColorMapped",
         ColorMapped(9, 8, 0, 24, {1, 2, 3, 4, 5, 6}, 2, 3, {0x81, 1, 0x00, 0}),
         3,
         1,
         {Argb(6, 5, 4), Argb(6, 5, 4), Argb(3, 2, 1)}},
        {"EmptyWidth", Fixture(2, 32, 0x20, 0, 5, {}), 0, 5, {}},
        {"EmptyHeight", Fixture(10, 24, 0x00, 7, 0, {}), 7, 0, {}},
    };

    Case id = {"ImageIdSkipped", Fixture(2, 32, 0x20, 1, 1, kA), 1, 1, {A}};
    id.file.idLength = 3;
    id.file.id = {0xEE, 0xEE, 0xEE};
    cases.push_back(id);

    Case skipped = {"ColorMapInTrueColorSkipped", Fixture(2, 24, 0x20, 1, 1, Drop(kB, 3)), 1, 1, {opaque(B)}};
    skipped.file.colorMapType = 1;
    skipped.file.colorMapLength = 256;
    skipped.file.colorMapDepth = 24;
    skipped.file.colorMap = Bytes(768, 0xAA);
    cases.push_back(skipped);

    // colorMapType 0 leaves the depth untested; a depth with no rule reads nothing and maps to black.
    Case untested = {"UntestedMapDepthReadsNothing", Fixture(1, 8, 0x20, 2, 1, {0, 1}), 2, 1, {kBlack, kBlack}};
    untested.file.colorMapLength = 2;
    untested.file.colorMapDepth = 8;
    cases.push_back(untested);

    Case footer = {"FooterIgnored", Fixture(2, 32, 0x20, 1, 1, Concat({kC, Bytes(26, 0x55)})), 1, 1, {C}};
    cases.push_back(footer);
    return cases;
}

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

// A width x height file of 24 or 32 bits of true colour, or 8 of grey, whose pixels say where they
// are in the file, raw or in raw packets of up to 128, with the top-down image that it stands for.
struct Layout
{
    TgaFixture file;
    std::vector<uint32_t> expected;
};

Layout PositionalFile(int width, int height, uint8_t depth, bool rle, uint8_t descriptor)
{
    auto filePixel = [](int column, int row) {
        return CColor(uint8_t(column), uint8_t(column >> 8 | row << 2), uint8_t(row), uint8_t(column ^ row));
    };
    const uint8_t type = uint8_t((depth == 8 ? 3 : 2) | (rle ? 8 : 0));
    Layout layout{Fixture(type, depth, descriptor, uint16_t(width), uint16_t(height), {}),
                  std::vector<uint32_t>(size_t(width) * height)};
    layout.file.data.reserve(size_t(width) * height * depth / 8 + (rle ? size_t(width / 128 + 1) * height : 0));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const CColor c = filePixel(column, row);
            if (rle && column % 128 == 0)
                layout.file.data.push_back(uint8_t(std::min(128, width - column) - 1)); // raw packets
            const uint8_t grey = uint8_t(c.b ^ c.g ^ c.r);
            if (depth == 8)
                layout.file.data.push_back(grey);
            else
                layout.file.data.insert(layout.file.data.end(), {c.b, c.g, c.r});
            if (depth == 32)
                layout.file.data.push_back(c.a);
            const int y = descriptor & 0x20 ? row : height - 1 - row;
            const int x = descriptor & 0x10 ? width - 1 - column : column;
            uint32_t& expected = layout.expected[size_t(y) * width + x];
            expected = depth == 8 ? Argb(grey, grey, grey) : depth == 24 ? c.Packed() | kBlack : c.Packed();
        }
    return layout;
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

// A file of random run and raw packets, short and long, that run on across rows, with the
// top-down image it stands for, decoded here by the format's rules one pixel at a time.
struct PacketMix
{
    const char* name;
    uint8_t type;
    uint8_t depth;
};

Layout PacketMixFile(const PacketMix& kind, int width, int height, uint8_t descriptor, unsigned seed)
{
    Layout layout{Fixture(kind.type, kind.depth, descriptor, uint16_t(width), uint16_t(height), {}),
                  std::vector<uint32_t>(size_t(width) * height)};
    const int bytes = kind.depth / 8;
    const bool mapped = (kind.type & 7) == 1;
    std::vector<uint32_t> map;
    if (mapped)
    {
        // 300 entries from index 20: some indices of the file fall outside the map.
        TgaFixture& f = layout.file;
        f.colorMapType = 1;
        f.colorMapStart = 20;
        f.colorMapLength = 300;
        f.colorMapDepth = 24;
        for (int i = 0; i < 300; ++i)
        {
            f.colorMap.insert(f.colorMap.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)});
            map.push_back(Argb(uint8_t(255 - i), uint8_t(i * 7), uint8_t(i)));
        }
    }
    auto decode = [&](const uint8_t* p) {
        uint32_t d = 0;
        for (int k = bytes - 1; k >= 0; --k)
            d = d << 8 | p[k];
        if (mapped)
            return d >= 20 && d < 320 ? map[d - 20] : kBlack;
        if ((kind.type & 7) == 3)
        {
            const uint8_t g = uint8_t(d >> (kind.depth - 8));
            return Argb(g, g, g);
        }
        switch (bytes)
        {
        case 2:
            return Argb(uint8_t((d >> 10 & 31) << 3), uint8_t((d >> 5 & 31) << 3), uint8_t((d & 31) << 3));
        case 3:
            return d | kBlack;
        default:
            return d;
        }
    };
    std::mt19937 random(seed);
    const int total = width * height;
    std::vector<uint32_t> inFileOrder;
    while (int(inFileOrder.size()) < total)
    {
        // Mostly short packets, as pictures of few colours make, with long ones between.
        const int longest = std::min(random() % 4 == 0 ? 128 : 16, total - int(inFileOrder.size()));
        const int count = 1 + int(random() % unsigned(longest));
        const bool run = random() % 2 == 0;
        layout.file.data.push_back(uint8_t((run ? 0x80 : 0) | (count - 1)));
        for (int k = 0; k < (run ? 1 : count); ++k)
        {
            uint8_t pixel[4];
            for (int b = 0; b < bytes; ++b)
                pixel[b] = uint8_t(mapped && b == 1 ? random() % 2 : random());
            layout.file.data.insert(layout.file.data.end(), pixel, pixel + bytes);
            for (int repeat = 0; repeat < (run ? count : 1); ++repeat)
                inFileOrder.push_back(decode(pixel));
        }
    }
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const int y = descriptor & 0x20 ? row : height - 1 - row;
            const int x = descriptor & 0x10 ? width - 1 - column : column;
            layout.expected[size_t(y) * width + x] = inFileOrder[size_t(row) * width + column];
        }
    return layout;
}

const PacketMix kPacketMixes[] = {
    {"colour-mapped 8", 9, 8},  {"colour-mapped 16", 9, 16}, {"grey 8", 11, 8},          {"grey 16", 11, 16},
    {"true colour 16", 10, 16}, {"true colour 24", 10, 24},  {"true colour 32", 10, 32},
};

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

#ifndef _WIN32
// A FIFO can neither tell its length nor seek: the reader takes rows as they arrive and reads past
// an image ID or an unused colour map.
Loaded LoadThroughFifo(const Bytes& whole)
{
    const std::string fifo = ScratchPath("fifo");
    const CFifoWriter writer(fifo, whole);
    return LoadFile(fifo);
}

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

using TgaFailDeathTest = ::testing::Test;

struct Failure
{
    const char* name;
    Bytes bytes;
    const char* message; // the line after "<path> : " or "TGA <path> : "
    bool tga;            // a line of the TGA reader rather than the file service
};

TgaFixture Good() { return Fixture(2, 32, 0x20, 2, 1, Concat({kA, kB})); }

Bytes With(void (*change)(TgaFixture&))
{
    TgaFixture f = Good();
    change(f);
    return f.Whole();
}

std::vector<Failure> Failures()
{
    const Bytes good = Good().Whole();
    return {
        {"ColorMapType2InTwoBytes", {0, 2}, "Wrong format", true},
        {"ImageType0", With([](TgaFixture& f) { f.imageType = 0; }), "Wrong format", true},
        {"ImageType8", With([](TgaFixture& f) { f.imageType = 8; }), "Wrong format", true},
        {"ImageType17", With([](TgaFixture& f) { f.imageType = 17; }), "Wrong format", true},
        {"ImageType4", With([](TgaFixture& f) { f.imageType = 4; }), "Wrong format", true},
        {"ColorMapDepth8", With([](TgaFixture& f) { f.colorMapType = 1, f.colorMapLength = 1, f.colorMapDepth = 8; }),
         "Wrong format", true},
        {"PixelDepth15", With([](TgaFixture& f) { f.pixelDepth = 15; }), "Wrong format", true},
        {"PixelDepth0", With([](TgaFixture& f) { f.pixelDepth = 0; }), "Wrong format", true},
        {"Descriptor64", With([](TgaFixture& f) { f.descriptor = 64; }), "Wrong format", true},
        {"Descriptor128", With([](TgaFixture& f) { f.descriptor = 0xA8; }), "Wrong format", true},
        {"AlphaBits4", With([](TgaFixture& f) { f.descriptor = 4; }), "Wrong format", true},
        {"ColorMappedWithoutEntries", With([](TgaFixture& f) { f.imageType = 1, f.pixelDepth = 8; }), "Wrong format",
         true},
        {"RunPacketPastTheEnd", Fixture(10, 32, 0x20, 2, 1, Concat({{0x82}, kA})).Whole(), "Wrong format", true},
        // The overrun is tested before the packet's data is read: no data at all still gives this line.
        {"RunPacketPastTheEndWithoutData", Fixture(10, 32, 0x20, 2, 1, {0x02}).Whole(), "Wrong format", true},
        {"RawPacketPastTheEndOfLaterRows", Fixture(10, 8, 0x20, 2, 2, {0x00, 1, 0x81, 2, 0x01}).Whole(), "Wrong format",
         true},
        {"Empty", {}, "Error while reading file", false},
        {"EndsInTheHeader", Bytes(good.begin(), good.begin() + 17), "Error while reading file", false},
        {"EndsInTheColorMap", ColorMapped(1, 8, 0, 24, {1, 2, 3, 4}, 2, 1, {}).Whole(), "Error while reading file",
         false},
        {"EndsInThePixels", Bytes(good.begin(), good.end() - 1), "Error while reading file", false},
        {"EndsInARunLengthPacket", Fixture(10, 32, 0x20, 2, 1, {0x01, 1, 2, 3, 4, 5}).Whole(),
         "Error while reading file", false},
        {"EndsBeforeAPacket", Fixture(10, 32, 0x20, 2, 1, Concat({{0x00}, kA})).Whole(), "Error while reading file",
         false},
        {"EndsInTheImageId", With([](TgaFixture& f) { f.idLength = 200, f.data.clear(); }), "Error while reading file",
         false},
    };
}

TEST_F(TgaFailDeathTest, EveryRefusalHasItsLine)
{
    for (const Failure& failure : Failures())
    {
        SCOPED_TRACE(failure.name);
        const std::string path = WriteScratch(std::string(failure.name) + ".tga", failure.bytes);
        const std::string line = (failure.tga ? "TGA " : "") + path + " : " + failure.message + "\n";
        EXPECT_FATAL(LoadFile(path), line);
    }
}

TEST_F(TgaFailDeathTest, EveryNamePrintsOnOneLine)
{
    Bytes refused = Good().Whole();
    refused[1] = 2; // colorMapType
    for (const PrintedName& name : PrintedNames())
    {
        SCOPED_TRACE(name.printed);
        const std::string path = ScratchPath(name.name);
        const CColor pixel;
        EXPECT_FATAL(gTga.Save(path.c_str(), 65536, 1, &pixel, kTgaRunLength),
                     "TGA " + AsPrinted(path, name) + " : Wrong size\n");
#ifdef _WIN32
        if (!name.everywhere)
            continue;
#endif
        FileHandle* file = gFile.Open(path.c_str(), "wb");
        gFile.Write(file, refused.data(), int(refused.size()));
        gFile.Close(file);
        EXPECT_FATAL(LoadFile(path), "TGA " + AsPrinted(path, name) + " : Wrong format\n");
    }
}

#ifndef _WIN32
TEST_F(TgaFailDeathTest, MissingDirectoryAndFifo)
{
    const std::string missing = ScratchPath("missing.tga");
    EXPECT_FATAL(LoadFile(missing), missing + " : Error while opening file\n");
    const std::string folder = ScratchPath("folder.tga");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FATAL(LoadFile(folder), folder + " : Error while reading file\n");
    // A FIFO that ends inside the image ID, which is read past, not sought past.
    const std::string fifo = ScratchPath("fifo.tga");
    EXPECT_FATAL(
        {
            TgaFixture f = Good();
            f.idLength = 40;
            const CFifoWriter writer(fifo, Concat({f.Header(), kA}));
            LoadFile(fifo);
        },
        fifo + " : Error while reading file\n");
}

#endif

// Caps the child's address space at what it maps now and extra bytes more. False where the cap
// cannot be set: under the sanitizers, which need the address space for their shadow memory, and
// on Windows.
bool LimitMemoryTo(size_t extra)
{
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
    (void)extra;
    return false;
#else
    size_t pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%zu", &pages) != 1)
        return false;
    std::fclose(statm);
    const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
    const rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

TEST_F(TgaFailDeathTest, HugeClaimsInShortFilesFailWithoutTheMemory)
{
    // 65535 x 65535 x 4 bytes would be about 17 GB: each file fails with its line, not for lack
    // of memory.
    const std::string raw = WriteScratch("raw.tga", Fixture(2, 32, 0x20, 65535, 65535, kA).Whole());
    EXPECT_FATAL(
        {
            LimitMemoryTo(size_t(2) << 30);
            LoadFile(raw);
        },
        raw + " : Error while reading file\n");
    const std::string rle = WriteScratch("rle.tga", Fixture(10, 32, 0x20, 65535, 65535, Concat({{0xFF}, kA})).Whole());
    EXPECT_FATAL(
        {
            LimitMemoryTo(size_t(2) << 30);
            LoadFile(rle);
        },
        rle + " : Error while reading file\n");
    TgaFixture tall = ColorMapped(9, 32, 0, 24, {1, 2, 3}, 1, 65535, {0x7F});
    tall.height = 65535;
    const std::string mapped = WriteScratch("mapped.tga", tall.Whole());
    EXPECT_FATAL(
        {
            LimitMemoryTo(size_t(2) << 30);
            LoadFile(mapped);
        },
        mapped + " : Error while reading file\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
TEST_F(TgaFailDeathTest, ShortRunLengthFileTouchesLittleMoreThanItHolds)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 16384 x 16384 grey, 1 GiB of colour, claimed by 4.2 MB of one-pixel raw packets. 128-pixel
    // runs could hold such an image, so only what the file delivers can tell.
    TgaFixture f = Fixture(11, 8, 0x20, 16384, 16384, {});
    for (int packet = 0; packet < 2100000; ++packet)
        f.data.insert(f.data.end(), {0x00, uint8_t(packet)});
    for (uint8_t descriptor : {0x00, 0x30})
    {
        f.descriptor = descriptor;
        const std::string path = WriteScratch("claim" + std::to_string(descriptor) + ".tga", f.Whole());
        EXPECT_FATAL(
            {
                if (!LimitMemoryTo(size_t(80) << 20))
                    std::abort();
                LoadFile(path);
            },
            path + " : Error while reading file\n");
    }
}

TEST_F(TgaFailDeathTest, MemoryFollowsTheDeliveredPixels)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 16384 x 16384 grey claims 1 GiB of colour; each file delivers an eighth of it, 128 MiB, and
    // ends. Memory may reach four times what came, never the image: run packets, 128 pixels for
    // two bytes, count what they stand for.
    constexpr int kSide = 16384;
    constexpr size_t kDelivered = size_t(kSide) * kSide / 8;
    TgaFixture runs = Fixture(11, 8, 0x20, kSide, kSide, {});
    for (size_t packet = 0; packet < kDelivered / 128; ++packet)
        runs.data.insert(runs.data.end(), {0xFF, uint8_t(packet)});
    const TgaFixture raw = Fixture(3, 8, 0x00, kSide, kSide, Bytes(kDelivered, 7));
    const struct
    {
        const char* name;
        const TgaFixture* file;
        bool fifo;
    } cases[] = {{"run packets in a file", &runs, false},
                 {"run packets through a FIFO", &runs, true},
                 {"raw grey through a FIFO", &raw, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file->Whole();
        const std::string path = c.fifo ? ScratchPath("fifo") : WriteScratch("claim.tga", bytes);
        EXPECT_FATAL(
            {
                if (!LimitMemoryTo(4 * kDelivered * sizeof(CColor) + (size_t(48) << 20)))
                    std::abort();
                if (c.fifo)
                    LoadThroughFifo(bytes);
                else
                    LoadFile(path);
            },
            path + " : Error while reading file\n");
    }
}

// The file that the profiling timer cuts short.
const char* gShrinking = nullptr;

TEST_F(TgaFailDeathTest, AFileThatShrinksWhileReadCostsWhatItDelivered)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 32768 x 16384 grey, a sparse 512 MiB file for 2 GiB of colour that a reader would find all
    // there when it starts; after 2 ms of the load's time it is cut to 1000 bytes.
    const std::string path = WriteScratch("shrinking.tga", Fixture(3, 8, 0x20, 32768, 16384, {}).Header());
    ASSERT_EQ(truncate(path.c_str(), 18 + off_t(32768) * 16384), 0);
    const itimerval once = {{0, 0}, {0, 2000}};
    EXPECT_FATAL(
        {
            if (!LimitMemoryTo(size_t(64) << 20))
                std::abort();
            gShrinking = path.c_str();
            std::signal(SIGPROF, [](int) { (void)!truncate(gShrinking, 1000); });
            setitimer(ITIMER_PROF, &once, nullptr);
            LoadFile(path);
        },
        path + " : Error while reading file\n");
}

TEST_F(TgaFailDeathTest, OutOfMemoryNamesTheFile)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "an emulator reserves address space of its own: a cap means something else there";
#endif
    // 4096 x 4096 grey: 16 MiB of file for 64 MiB of colour, raw and run-length.
    TgaFixture raw = Fixture(3, 8, 0x00, 4096, 4096, Bytes(4096 * 4096, 77));
    TgaFixture rle = Fixture(11, 8, 0x00, 4096, 4096, {});
    for (int packet = 0; packet < 4096 * 4096 / 128; ++packet)
        rle.data.insert(rle.data.end(), {0xFF, uint8_t(packet)});
    for (const TgaFixture* f : {&raw, &rle})
    {
        const std::string path = WriteScratch(f == &raw ? "raw.tga" : "rle.tga", f->Whole());
        EXPECT_FATAL(
            {
                if (!LimitMemoryTo(size_t(40) << 20))
                    std::abort();
                LoadFile(path);
            },
            "TGA " + path + " : Out of memory\n");
        // With the memory it needs, the same file loads.
        EXPECT_EQ(LoadFile(path).pixels.size(), size_t(4096) * 4096);
    }
}
#endif

} // namespace
