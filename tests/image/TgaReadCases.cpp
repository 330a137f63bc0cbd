// SPDX-License-Identifier: Zlib
// What the TGA reader's tests share.
#include "TgaReadCases.h"

#include <algorithm>
#include <memory>
#include <random>

// Goes through the reader's path-taking Load, which hands back a new[] array that the unique_ptr
// frees here. Pixels are kept as packed 32-bit values so that they compare directly with the Argb
// constants. A picture with no pixels must still give a non-null pointer; its pixel list stays
// empty.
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

#ifndef _WIN32
// The writer is made before the load and destroyed after it, so it is there for the whole read. A
// FIFO cannot seek, so a load that passes here took the file strictly from front to back.
Loaded LoadThroughFifo(const Bytes& whole)
{
    const std::string fifo = ScratchPath("fifo");
    const CFifoWriter writer(fifo, whole);
    return LoadFile(fifo);
}
#endif

// Bytes in file order: blue, green, red, alpha. Argb takes red first, so {1, 2, 3, 4} becomes
// Argb(3, 2, 1, 4) below. No two bytes are alike, so a swapped channel or pixel shows.
const Bytes kA = {1, 2, 3, 4}, kB = {5, 6, 7, 8}, kC = {9, 10, 11, 12}, kD = {13, 14, 15, 16};
const uint32_t A = Argb(3, 2, 1, 4), B = Argb(7, 6, 5, 8), C = Argb(11, 10, 9, 12), D = Argb(15, 14, 13, 16);

// A braced number among the parts is a one-byte part: {0x81} is the single byte 0x81, which is how
// the cases write a packet header before its pixel.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Keeps the first keep bytes, and keep must not exceed the pixel's length. Drop(kA, 3) is {1, 2,
// 3}: blue, green and red without alpha, as a 24-bit file stores them.
Bytes Drop(const Bytes& pixel, size_t keep) { return Bytes(pixel.begin(), pixel.begin() + keep); }

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter;
// otherwise it would dump the object's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Sets neither the image ID nor the colour map: those keep the defaults of TgaFixture until a
// caller changes them. The data is taken as given and not checked against the size, so cut or
// overlong files can be built too.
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

// One row, top down. The number of entries is passed apart from the map's bytes so that the two
// can disagree: EndsInTheColorMap claims 2 entries of 3 bytes but gives only 4 bytes.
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

// Expected pixels are listed from the picture's top row down, left to right, whatever the file's
// order. Descriptor bit 0x20 means the top row comes first, and 0x10 that rows run right to left.
// With neither, the rows A B, C D make the picture C D, A B.
std::vector<Case> DecodeCases()
{
    // The file's rows are A B, then C D.
    const Bytes quad = Concat({kA, kB, kC, kD});
    const Bytes quad24 = Concat({Drop(kA, 3), Drop(kB, 3), Drop(kC, 3), Drop(kD, 3)});
    // A 24-bit pixel stores no alpha and must come out opaque: A is 0x04030201, and opaque(A) is
    // 0xFF030201.
    auto opaque = [](uint32_t p) { return p | 0xFF000000u; };
    // Numbers are little-endian. The 16-bit pixel 255, 127 is 0x7FFF, each channel 31, and 31 << 3
    // is 248, not 255. The index 0x2C, 0x01 is 300, the last of 301 entries, while 0x2D, 0x01 is
    // 301 and falls outside. A packet header holds its count less one, with the top bit set for a
    // run: 0x82 then A is three times A, which in a picture two wide goes on into the second row.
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

    // The ID stands between header and pixels. If it were not skipped, the pixel would be read as
    // EE EE EE 01 instead of A.
    Case id = {"ImageIdSkipped", Fixture(2, 32, 0x20, 1, 1, kA), 1, 1, {A}};
    id.file.idLength = 3;
    id.file.id = {0xEE, 0xEE, 0xEE};
    cases.push_back(id);

    Case skipped = {"ColorMapInTrueColorSkipped", Fixture(2, 24, 0x20, 1, 1, Drop(kB, 3)), 1, 1, {opaque(B)}};
    skipped.file.colorMapType = 1;
    skipped.file.colorMapLength = 256;
    skipped.file.colorMapDepth = 24;
    // The size must be the length times the entry size, 256 * 3 = 768 bytes, or the pixel would
    // not start where the skip ends.
    skipped.file.colorMap = Bytes(768, 0xAA);
    cases.push_back(skipped);

    // colorMapType 0 leaves the depth untested; a depth with no rule reads nothing and maps to black.
    Case untested = {"UntestedMapDepthReadsNothing", Fixture(1, 8, 0x20, 2, 1, {0, 1}), 2, 1, {kBlack, kBlack}};
    // The length must not be zero, as a colour-mapped image without entries is refused
    // (ColorMappedWithoutEntries). The same depth of 8 is refused once colorMapType is 1
    // (ColorMapDepth8).
    untested.file.colorMapLength = 2;
    untested.file.colorMapDepth = 8;
    cases.push_back(untested);

    // Bytes after the last pixel must change nothing. These 26 are filler, not a valid footer.
    Case footer = {"FooterIgnored", Fixture(2, 32, 0x20, 1, 1, Concat({kC, Bytes(26, 0x55)})), 1, 1, {C}};
    cases.push_back(footer);
    return cases;
}

// Makes a file whose pixels tell their own place, together with the picture it should decode to.
// Depth must be 8, 24 or 32, since any other but 8 gets three colour bytes per pixel, and each
// side must fit in 16 bits.
Layout PositionalFile(int width, int height, uint8_t depth, bool rle, uint8_t descriptor)
{
    // Column 300 of row 5 gives red 44 (300 & 255), green 21 (1 | 20), blue 5 and alpha 41. The
    // column's high bits go into green, so columns 256 apart still differ.
    auto filePixel = [](int column, int row) {
        return CColor(uint8_t(column), uint8_t(column >> 8 | row << 2), uint8_t(row), uint8_t(column ^ row));
    };
    // Adding 8 turns a plain type into its run-length twin: 2 into 10, 3 into 11.
    const uint8_t type = uint8_t((depth == 8 ? 3 : 2) | (rle ? 8 : 0));
    Layout layout{Fixture(type, depth, descriptor, uint16_t(width), uint16_t(height), {}),
                  std::vector<uint32_t>(size_t(width) * height)};
    // Room for the pixels and for at most width / 128 + 1 packet headers a row: a width of 300
    // needs three, for 128, 128 and 44 pixels.
    layout.file.data.reserve(size_t(width) * height * depth / 8 + (rle ? size_t(width / 128 + 1) * height : 0));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const CColor c = filePixel(column, row);
            if (rle && column % 128 == 0)
                layout.file.data.push_back(uint8_t(std::min(128, width - column) - 1)); // raw packets
            // Mixes all three channels, so that the single byte still depends on both column and
            // row: 5 ^ 21 ^ 44 is 60 for column 300 of row 5.
            const uint8_t grey = uint8_t(c.b ^ c.g ^ c.r);
            if (depth == 8)
                layout.file.data.push_back(grey);
            else
                layout.file.data.insert(layout.file.data.end(), {c.b, c.g, c.r});
            if (depth == 32)
                layout.file.data.push_back(c.a);
            // The file's row and column are turned into the picture's: without 0x20, row 0 of a
            // file 3 high is the picture's row 2.
            const int y = descriptor & 0x20 ? row : height - 1 - row;
            const int x = descriptor & 0x10 ? width - 1 - column : column;
            uint32_t& expected = layout.expected[size_t(y) * width + x];
            expected = depth == 8 ? Argb(grey, grey, grey) : depth == 24 ? c.Packed() | kBlack : c.Packed();
        }
    return layout;
}

// Writes random packets and decodes each pixel by the plain rules below, for comparison with the
// reader. Only raw mt19937 output is used, no library distribution, so a seed gives the same file
// on every platform.
Layout PacketMixFile(const PacketMix& kind, int width, int height, uint8_t descriptor, unsigned seed)
{
    Layout layout{Fixture(kind.type, kind.depth, descriptor, uint16_t(width), uint16_t(height), {}),
                  std::vector<uint32_t>(size_t(width) * height)};
    const int bytes = kind.depth / 8;
    // The low three bits are the type without its run-length bit: 9 gives 1, colour-mapped, and 11
    // gives 3, grey.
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
            // The file's entry is blue, green, red, and the expected map gets the same colour.
            // Entry 100 is 100, 188, 155, as 700 wraps to 188 in a byte.
            f.colorMap.insert(f.colorMap.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)});
            map.push_back(Argb(uint8_t(255 - i), uint8_t(i * 7), uint8_t(i)));
        }
    }
    // Reads the bytes from last to first, which makes a little-endian number. With a map, 0x2C,
    // 0x01 is 300 and takes map[280]; indices below 20 or from 320 up are opaque black.
    auto decode = [&](const uint8_t* p) {
        uint32_t d = 0;
        for (int k = bytes - 1; k >= 0; --k)
            d = d << 8 | p[k];
        if (mapped)
            return d >= 20 && d < 320 ? map[d - 20] : kBlack;
        if ((kind.type & 7) == 3)
        {
            // Takes the pixel's last byte: a shift of 0 at depth 8, and of 8 at depth 16, which
            // leaves the second byte.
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
            // Four bytes read this way already have alpha on top and blue at the bottom, the
            // packed layout.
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
        // The longest count is capped by the pixels left in the picture, not in the row. Packets
        // therefore cross rows, yet the last one ends exactly on the last pixel; one that went
        // past it would be refused.
        const int count = 1 + int(random() % unsigned(longest));
        const bool run = random() % 2 == 0;
        // A run of 5 is 0x84 and 5 raw pixels are 0x04. The largest count, 128, is stored as 127
        // and just fits under the run bit.
        layout.file.data.push_back(uint8_t((run ? 0x80 : 0) | (count - 1)));
        for (int k = 0; k < (run ? 1 : count); ++k)
        {
            uint8_t pixel[4];
            // The high byte of a 16-bit index is held to 0 or 1, so indices stay below 512 and 300
            // of those 512 lie in the map. With a fully random byte nearly all would miss it.
            for (int b = 0; b < bytes; ++b)
                pixel[b] = uint8_t(mapped && b == 1 ? random() % 2 : random());
            layout.file.data.insert(layout.file.data.end(), pixel, pixel + bytes);
            for (int repeat = 0; repeat < (run ? count : 1); ++repeat)
                inFileOrder.push_back(decode(pixel));
        }
    }
    // Placing waits until all packets are decoded, because a packet may span rows and a pixel's
    // place follows only from its number in file order.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const int y = descriptor & 0x20 ? row : height - 1 - row;
            const int x = descriptor & 0x10 ? width - 1 - column : column;
            layout.expected[size_t(y) * width + x] = inFileOrder[size_t(row) * width + column];
        }
    return layout;
}

// Every type here has the run-length bit, as PacketMixFile always writes packet headers.
const PacketMix kPacketMixes[] = {
    {"colour-mapped 8", 9, 8},  {"colour-mapped 16", 9, 16}, {"grey 8", 11, 8},          {"grey 16", 11, 16},
    {"true colour 16", 10, 16}, {"true colour 24", 10, 24},  {"true colour 32", 10, 32},
};

// The valid file from which most refusals are made by a small change, so that the change alone
// explains the refusal.
TgaFixture Good() { return Fixture(2, 32, 0x20, 2, 1, Concat({kA, kB})); }

// Each call changes a fresh copy. The parameter is a plain function pointer, so the lambdas passed
// cannot capture anything.
Bytes With(void (*change)(TgaFixture&))
{
    TgaFixture f = Good();
    change(f);
    return f.Whole();
}

// Values the reader rejects and packets that overrun the picture give "Wrong format"; files that
// stop short give "Error while reading file". The two-byte file {0, 2} must give the first, so the
// colour map type has to be tested before the rest of the header is asked for.
std::vector<Refusal> Refusals()
{
    // Cut to 17 bytes it lacks the last of the header's 18; without its last byte it lacks one
    // alpha.
    const Bytes good = Good().Whole();
    // In RawPacketPastTheEndOfLaterRows the packets fill one pixel, then two, of a 2 x 2 picture;
    // the header 0x01 then asks for two where one is left. In EndsInARunLengthPacket the same
    // header fits the picture, but only 5 of its 8 bytes are there, so the reading fails instead.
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
        // No pixel to read, but an image ID that the file does not hold: a skip is exact too.
        {"NoPixelsAndTheImageIdCut", With([](TgaFixture& f) { f.idLength = 200, f.width = 0, f.data.clear(); }),
         "Error while reading file", false},
    };
}
