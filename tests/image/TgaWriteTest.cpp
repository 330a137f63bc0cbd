// SPDX-License-Identifier: Zlib
// The TGA writer: exact bytes, the packet rules, round trips through the reader, and failures.
#include <zorv/CTga.h>

#include "TestSupport.h"

#include <filesystem>
#include <memory>

namespace {

using Row = std::vector<CColor>;

// A picture whose flips and channel swaps all show: an 'F' in red on blue, with a gradient,
// and alpha that differs from pixel to pixel.
Row Picture(int width, int height)
{
    Row pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // At 47 x 33 the stem covers columns 11 to 13 from row 6 down, and the arms reach
            // column 18 in rows 6 and 16. The shape has no mirror symmetry, so a flip either way
            // moves it.
            const bool f = x >= width / 4 && x < width / 4 + 3 + width / 8 &&
                           (x < width / 4 + 3 || y == height / 5 || y == height / 2) && y >= height / 5;
            // The casts wrap on large pictures: x * 3 is 258 at column 86 and is stored as 2.
            // Horizontal neighbours still differ, in blue or alpha inside the F and in red outside
            // it.
            pixels[size_t(y) * width + x] =
                f ? CColor(255, 0, 0, uint8_t(x * 7)) : CColor(uint8_t(x * 3), uint8_t(y * 5), 200, uint8_t(255 - y));
        }
    return pixels;
}

Row LoadBack(const std::string& path, int* width, int* height)
{
    // The array from Load is owned here and freed with delete[] once copied. The copy's length
    // comes from the size Load reports, so a wrong size also shows as a wrong picture.
    const std::unique_ptr<CColor[]> pixels(gTga.Load(path.c_str(), width, height));
    return Row(pixels.get(), pixels.get() + size_t(*width) * size_t(*height));
}

class TgaRoundTrip : public ::testing::TestWithParam<TgaEncoding>
{};

TEST_P(TgaRoundTrip, LoadsBackTheSamePicture)
{
    // Single rows and columns are the edge cases. 129 is one pixel more than a packet holds, and
    // 300 needs both bytes of a size field, once as width and once as height.
    const std::pair<int, int> sizes[] = {{47, 33}, {1, 1}, {1, 5}, {5, 1}, {129, 2}, {300, 3}, {2, 300}};
    for (auto [width, height] : sizes)
    {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Row picture = Picture(width, height);
        const std::string path = ScratchPath("picture.tga");
        gTga.Save(path.c_str(), width, height, picture.data(), GetParam());
        int w, h;
        // LoadBack fills w and h, so this comparison has to come before the two that read them.
        EXPECT_EQ(LoadBack(path, &w, &h), picture);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        if (GetParam() == kTgaUncompressed)
        {
            // An 18-byte header and four bytes a pixel: 47 x 33 gives 18 + 6204 = 6222. The
            // run-length size depends on the picture, so it is not checked here.
            EXPECT_EQ(ReadWhole(path).size(), 18u + 4u * width * height);
        }
    }
}

TEST_P(TgaRoundTrip, PixelsThatDifferOnlyInAlphaStayApart)
{
    Row row;
    // Alpha goes 254 three times, then 255 three times, and so on. Three equal pixels are enough
    // for a run packet, so an encoder that compared colour without alpha would merge the groups.
    for (int i = 0; i < 300; ++i)
        row.push_back(CColor(10, 20, 30, uint8_t(i / 3 % 2 ? 255 : 254)));
    const std::string path = ScratchPath("alpha.tga");
    gTga.Save(path.c_str(), int(row.size()), 1, row.data(), GetParam());
    int w, h;
    EXPECT_EQ(LoadBack(path, &w, &h), row);
}

TEST_P(TgaRoundTrip, EmptyImagesAreTheHeaderAlone)
{
    const std::pair<int, int> sizes[] = {{0, 0}, {5, 0}, {0, 3}};
    for (auto [width, height] : sizes)
    {
        const std::string path = ScratchPath("empty.tga");
        // There are no pixels to save, but the call still gets a valid pointer. A size with one
        // zero side must keep its other side: 5 x 0 loads back as 5 and 0.
        const CColor none;
        gTga.Save(path.c_str(), width, height, &none, GetParam());
        EXPECT_EQ(ReadWhole(path).size(), 18u);
        int w, h;
        EXPECT_TRUE(LoadBack(path, &w, &h).empty());
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, TgaRoundTrip, ::testing::Values(kTgaUncompressed, kTgaRunLength),
                         [](const auto& info) { return info.param == kTgaRunLength ? "RunLength" : "Uncompressed"; });

TEST(TgaWriteBytes, HeaderOfA640By480Image)
{
    const Row picture(640 * 480);
    // Sizes are stored low byte first: 640 is 0x0280, written 80 02, and 480 is 0x01E0, written E0
    // 01.
    const Bytes expected = {0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x20, 0x08};
    const std::string path = ScratchPath("header.tga");
    // Reads the file afresh at each call, so it must be called after the save it checks.
    auto header = [&] {
        const Bytes file = ReadWhole(path);
        return Bytes(file.begin(), file.begin() + 18);
    };
    gTga.Save(path.c_str(), 640, 480, picture.data(), kTgaRunLength);
    EXPECT_EQ(header(), expected);
    gTga.Save(path.c_str(), 640, 480, picture.data(), kTgaUncompressed);
    Bytes uncompressed = expected;
    // The image type in byte 2 is the one header byte that depends on the encoding.
    uncompressed[2] = 0x02;
    EXPECT_EQ(header(), uncompressed);
}

TEST(TgaWriteBytes, SmallestImages)
{
    const std::string path = ScratchPath("small.tga");
    const CColor one(1, 2, 3, 4);
    gTga.Save(path.c_str(), 1, 1, &one, kTgaRunLength);
    const Bytes single = ReadWhole(path);
    // 18 header bytes, one packet byte and four pixel bytes. The pixel is stored blue, green, red,
    // alpha, so (1, 2, 3, 4) becomes 3, 2, 1, 4.
    EXPECT_EQ(single.size(), 23u);
    EXPECT_EQ(Bytes(single.begin() + 18, single.end()), (Bytes{0x00, 3, 2, 1, 4}));

    // One column: opaque red above opaque blue. The bottom row comes first.
    const CColor column[] = {CColor(255, 0, 0), CColor(0, 0, 255)};
    gTga.Save(path.c_str(), 1, 2, column, kTgaUncompressed);
    const Bytes two = ReadWhole(path);
    EXPECT_EQ(Bytes(two.begin() + 18, two.end()), (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
}

// Rows and their packets in letters: each letter one colour, each packet its header byte and the
// pixels it carries.
struct PacketCase
{
    // Also the test's name in the instantiation below, so it must be unique and made of letters
    // and digits.
    const char* name;
    Row row;
    // In a header byte the top bit marks a run and the low seven bits hold the count less one.
    // 0x82 is a run of three and carries one pixel; 0x02 is three literal pixels and carries all
    // three.
    std::vector<std::pair<uint8_t, Row>> packets;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// raw bytes.
void PrintTo(const PacketCase& c, std::ostream* out) { *out << c.name; }

CColor Letter(char c) { return CColor(uint8_t(c), uint8_t(c * 3), uint8_t(c * 7), 255); }

Row Letters(const std::string& letters)
{
    Row row;
    for (char c : letters)
        row.push_back(Letter(c));
    return row;
}

// n colours that differ from each other and from every letter.
Row Distinct(int n, int seed)
{
    Row row;
    // The index is cut to a byte, so the colours differ for n up to 256. The seed keeps one set
    // apart from another, and alpha 17 keeps them all apart from the letters' 255.
    for (int i = 0; i < n; ++i)
        row.push_back(CColor(uint8_t(i), uint8_t(seed), 0, 17));
    return row;
}

Row Join(std::initializer_list<Row> parts)
{
    Row all;
    for (const Row& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The rules the table fixes: two equal pixels stay in a literal packet, three or more make a run,
// and no packet holds more than 128 pixels. After 128 X's, one further X is literal again and
// joins the Y. With 127 distinct pixels before it, XX is split, its first X filling the literal
// packet, while XXX closes that packet at 127 (0x7E) and stays a whole run.
std::vector<PacketCase> PacketCases()
{
    const Row x = Letters("X");
    const Row d127 = Distinct(127, 1), d129 = Distinct(129, 2), d5 = Distinct(5, 3), d2 = Distinct(2, 4);
    const Row d128 = Distinct(128, 5), d126 = Distinct(126, 6);
    const Row x128(128, Letter('X'));
    return {
        {"X", Letters("X"), {{0x00, Letters("X")}}},
        {"XX", Letters("XX"), {{0x01, Letters("XX")}}},
        {"XXY", Letters("XXY"), {{0x02, Letters("XXY")}}},
        {"XYZZ", Letters("XYZZ"), {{0x03, Letters("XYZZ")}}},
        {"XXX", Letters("XXX"), {{0x82, x}}},
        {"XYYYZ", Letters("XYYYZ"), {{0x00, x}, {0x82, Letters("Y")}, {0x00, Letters("Z")}}},
        {"XXXY", Letters("XXXY"), {{0x82, x}, {0x00, Letters("Y")}}},
        {"XXYYY", Letters("XXYYY"), {{0x01, Letters("XX")}, {0x82, Letters("Y")}}},
        {"XXXXYY", Letters("XXXXYY"), {{0x83, x}, {0x01, Letters("YY")}}},
        {"XYXXZZZZUVV",
         Letters("XYXXZZZZUVV"),
         {{0x03, Letters("XYXX")}, {0x83, Letters("Z")}, {0x02, Letters("UVV")}}},
        {"X128", x128, {{0xFF, x}}},
        {"X129ThenY", Join({x128, Letters("XY")}), {{0xFF, x}, {0x01, Letters("XY")}}},
        {"X131", Join({x128, Letters("XXX")}), {{0xFF, x}, {0x82, x}}},
        // A row that ends with exactly 128 literal pixels closes with one full raw packet, and no empty one.
        {"Distinct128", d128, {{0x7F, d128}}},
        {"Distinct126XX", Join({d126, Letters("XX")}), {{0x7F, Join({d126, Letters("XX")})}}},
        {"XXXDistinct128", Join({Letters("XXX"), d128}), {{0x82, x}, {0x7F, d128}}},
        {"Distinct129",
         d129,
         {{0x7F, Row(d129.begin(), d129.begin() + 128)}, {0x00, Row(d129.begin() + 128, d129.end())}}},
        {"Distinct127XXDistinct5", Join({d127, Letters("XX"), d5}), {{0x7F, Join({d127, x})}, {0x05, Join({x, d5})}}},
        {"Distinct127XX", Join({d127, Letters("XX")}), {{0x7F, Join({d127, x})}, {0x00, x}}},
        {"Distinct127XXXDistinct2", Join({d127, Letters("XXX"), d2}), {{0x7E, d127}, {0x82, x}, {0x01, d2}}},
    };
}

Bytes PixelBytes(const Row& pixels)
{
    Bytes bytes;
    for (CColor c : pixels)
        bytes.insert(bytes.end(), {c.b, c.g, c.r, c.a});
    return bytes;
}

class TgaPackets : public ::testing::TestWithParam<PacketCase>
{};

TEST_P(TgaPackets, RowIsEncodedAsGiven)
{
    const PacketCase& c = GetParam();
    Bytes expected;
    for (const auto& [header, pixels] : c.packets)
    {
        expected.push_back(header);
        const Bytes bytes = PixelBytes(pixels);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    const std::string path = ScratchPath("row.tga");
    // With a height of 1, all that follows the header is this row's packets.
    gTga.Save(path.c_str(), int(c.row.size()), 1, c.row.data(), kTgaRunLength);
    const Bytes file = ReadWhole(path);
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), expected);

    // The same row between two other rows gives the same bytes, in the middle of the file.
    const Row stacked = Join({Row(c.row.size(), Letter('Q')), c.row, Row(c.row.size(), Letter('X'))});
    // Rows are stored from the bottom up, so the X row comes just before the tested one in the
    // file. For a row that begins with X, a packet running across the row end would change the
    // bytes searched for.
    gTga.Save(path.c_str(), int(c.row.size()), 3, stacked.data(), kTgaRunLength);
    const Bytes three = ReadWhole(path);
    // Strings serve as byte containers here. Built from iterators, they keep their length, so zero
    // bytes do not end the search early.
    const std::string haystack(three.begin(), three.end());
    EXPECT_NE(haystack.find(std::string(expected.begin(), expected.end())), std::string::npos);
    int w, h;
    EXPECT_EQ(LoadBack(path, &w, &h), stacked);
}

INSTANTIATE_TEST_SUITE_P(Table, TgaPackets, ::testing::ValuesIn(PacketCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using TgaWriteDeathTest = ::testing::Test;

TEST_F(TgaWriteDeathTest, FailuresOfTheFileService)
{
    const Row picture = Picture(512, 512);
    EXPECT_FATAL(gTga.Save("/nonexistent-folder/out.tga", 64, 64, picture.data(), kTgaUncompressed),
                 "/nonexistent-folder/out.tga : Error while opening file\n");
#ifndef _WIN32
    // 1 MiB outgrows the file's buffer: a write meets the full device.
    EXPECT_FATAL(gTga.Save("/dev/full", 512, 512, picture.data(), kTgaUncompressed),
                 "/dev/full : Error while writing file\n");
    // No two neighbours in a row of this picture are equal, so it yields no runs. The encoded file
    // is slightly over 1 MiB and outgrows the buffer as the uncompressed one does.
    EXPECT_FATAL(gTga.Save("/dev/full", 512, 512, picture.data(), kTgaRunLength),
                 "/dev/full : Error while writing file\n");
    // A 1 x 1 image fits the buffer: only the close's flush sees the full device.
    EXPECT_FATAL(gTga.Save("/dev/full", 1, 1, picture.data(), kTgaRunLength), "/dev/full : Error while closing file\n");
#endif
}

TEST_F(TgaWriteDeathTest, SizesTheHeaderCannotHoldAreRefusedBeforeAnyFile)
{
    const CColor pixel;
    // A header size field has two bytes, so 65535 is the largest side. The last pair also has a
    // product far beyond int. Only one pixel stands behind the pointer, so the refusal must come
    // before any pixel is read.
    const std::pair<int, int> sizes[] = {{65536, 1}, {1, 65536}, {-1, 1}, {1, -5}, {1 << 30, 1 << 30}};
    for (auto [width, height] : sizes)
    {
        const std::string path = ScratchPath("refused.tga");
        EXPECT_FATAL(gTga.Save(path.c_str(), width, height, &pixel, kTgaRunLength), "TGA " + path + " : Wrong size\n");
        EXPECT_FALSE(std::filesystem::exists(path)) << "a file was created for " << width << "x" << height;
    }
}

TEST(TgaWriteLimits, LargestWidthIsWritten)
{
    // 65535 is 0xFFFF, the last width that fits. In one colour, the row makes 511 runs of 128 and
    // a final run of 127.
    const Row row(65535, CColor(1, 2, 3));
    const std::string path = ScratchPath("wide.tga");
    gTga.Save(path.c_str(), 65535, 1, row.data(), kTgaRunLength);
    int w, h;
    EXPECT_EQ(LoadBack(path, &w, &h), row);
}

// The file service's replacing save, as a TGA save meets it; its own tests hold the rest.
#ifndef _WIN32
using TgaReplaceDeathTest = ::testing::Test;

TEST_F(TgaReplaceDeathTest, FailedSaveLeavesTheOldFileWhole)
{
    const Row small = Picture(47, 33), big = Picture(512, 512);
    for (TgaEncoding encoding : {kTgaUncompressed, kTgaRunLength})
    {
        const std::string path = ScratchPath("kept.tga");
        gTga.Save(path.c_str(), 47, 33, small.data(), encoding);
        // Taken before the failing save, as the reference for what must survive it.
        const Bytes before = ReadWhole(path);
        EXPECT_FATAL(
            {
                LimitFileSize(64 << 10);
                gTga.Save(path.c_str(), 512, 512, big.data(), encoding);
            },
            path + " : Error while writing file\n");
        EXPECT_EQ(ReadWhole(path), before);
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
    }
}
#endif

} // namespace
