// The TGA reader. Memory follows the file, not the header: no array is larger than what the
// file can actually supply, so a short file that claims a huge image fails with its line instead
// of exhausting memory first.
#include "image/CTga.h"

#include "io/Exit.h"

#include <algorithm>
#include <cstring>
#include <utility>

CTga gTga;

// The repeated pixel of a run packet.
static uint8_t runScratch[4];

// Where memory cannot be sized from the file (a pipe), it starts here and grows as data arrives.
constexpr uint64_t kFirstGuess = uint64_t(1) << 20;

CPixelBytes::CPixelBytes(uint64_t total, uint64_t capacity) : total(total), size(0), capacity(0)
{
    Reserve(std::min(total, capacity));
}

void CPixelBytes::Reserve(uint64_t bytes)
{
    // Whole CColor elements, so that 32-bit data can be handed over as the image itself.
    std::unique_ptr<CColor[]> grown(new CColor[(bytes + 3) / 4]);
    if (size > 0)
        std::memcpy(grown.get(), storage.get(), size);
    storage = std::move(grown);
    capacity = bytes;
}

uint8_t* CPixelBytes::Extend(uint64_t bytes)
{
    if (size + bytes > capacity)
        Reserve(std::min(total, std::max(size + bytes, 2 * capacity)));
    uint8_t* at = Data() + size;
    size += bytes;
    return at;
}

CColor* CTga::Load(const char* path, int* width, int* height)
{
    FileHandle* file = gFile.Open(path, "rb");
    TgaHeader header;
    ReadHeader(file, &header);
    if (header.idLength != 0)
        gFile.Seek(file, header.idLength, SEEK_CUR);
    std::unique_ptr<CColor[]> colorMap(ReadColorMap(file, &header));
    CColor* pixels = ReadPixels(file, &header, colorMap.get());
    *width = header.width;
    *height = header.height;
    colorMap.reset();
    gFile.Close(file);
    return pixels;
}

static uint8_t BaseType(uint8_t imageType) { return imageType & ~tga::kRunLengthBit; }

void CTga::ReadHeader(FileHandle* file, TgaHeader* header)
{
    header->idLength = gFile.ReadU8(file);
    header->colorMapType = gFile.ReadU8(file);
    if (header->colorMapType > 1)
        Error("Wrong format", file);
    header->imageType = gFile.ReadU8(file);
    const uint8_t type = BaseType(header->imageType);
    if (type != tga::kColorMapped && type != tga::kTrueColor && type != tga::kGrey)
        Error("Wrong format", file);
    header->colorMapStart = gFile.ReadU16(file);
    header->colorMapLength = gFile.ReadU16(file);
    header->colorMapDepth = gFile.ReadU8(file);
    if (header->colorMapType == 1 && header->colorMapLength != 0)
    {
        const uint8_t depth = header->colorMapDepth;
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            Error("Wrong format", file);
    }
    header->xOrigin = gFile.ReadU16(file);
    header->yOrigin = gFile.ReadU16(file);
    header->width = gFile.ReadU16(file);
    header->height = gFile.ReadU16(file);
    header->pixelDepth = gFile.ReadU8(file);
    const uint8_t depth = header->pixelDepth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        Error("Wrong format", file);
    const uint8_t descriptor = gFile.ReadU8(file);
    if ((descriptor & tga::kReservedBits) != 0)
        Error("Wrong format", file);
    header->alphaBits = descriptor & tga::kAlphaBitsMask;
    if (header->alphaBits != 0 && header->alphaBits != 1 && header->alphaBits != 8)
        Error("Wrong format", file);
    header->rightToLeft = (descriptor & tga::kRightToLeftBit) != 0;
    header->bottomUp = (descriptor & tga::kTopToBottomBit) == 0;
    if (type == tga::kColorMapped && header->colorMapLength == 0)
        Error("Wrong format", file);
}

// Blue, green and red from bits 0-4, 5-9 and 10-14, shifted up without scaling; bit 15 unused.
static CColor From16Bit(uint32_t v)
{
    return CColor(uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3));
}

CColor* CTga::ReadColorMap(FileHandle* file, const TgaHeader* header)
{
    const int entryBytes = (header->colorMapDepth + 7) / 8;
    if (BaseType(header->imageType) != tga::kColorMapped)
    {
        gFile.Seek(file, header->colorMapLength * entryBytes, SEEK_CUR);
        return nullptr;
    }
    std::unique_ptr<CColor[]> map(new CColor[header->colorMapLength]);
    for (int i = 0; i < header->colorMapLength; ++i)
    {
        CColor& entry = map[i];
        switch (header->colorMapDepth)
        {
        case 15:
        case 16:
            entry = From16Bit(gFile.ReadU16(file));
            break;
        case 24:
            entry.b = gFile.ReadU8(file);
            entry.g = gFile.ReadU8(file);
            entry.r = gFile.ReadU8(file);
            break;
        case 32:
            entry.b = gFile.ReadU8(file);
            entry.g = gFile.ReadU8(file);
            entry.r = gFile.ReadU8(file);
            entry.a = gFile.ReadU8(file);
            break;
        default:
            // Only a map that colorMapType 0 left untested gets here: it holds nothing.
            break;
        }
    }
    return map.release();
}

void CTga::ReadRaw(FileHandle* file, CPixelBytes* bytes)
{
    // Read in growing pieces, so that memory follows what actually arrives.
    const uint64_t total = bytes->Total();
    while (bytes->Size() < total)
    {
        const uint64_t piece = std::min(total - bytes->Size(), std::max(kFirstGuess, bytes->Size()));
        gFile.ReadBlock(file, bytes->Extend(piece), piece);
    }
}

void CTga::ReadRle(FileHandle* file, const TgaHeader* header, CPixelBytes* bytes, int bytesPerPixel)
{
    (void)header;
    const uint64_t total = bytes->Total();
    while (bytes->Size() < total)
    {
        const uint8_t packet = gFile.ReadU8(file);
        const int count = (packet & tga::kPacketCountMask) + 1;
        const int packetBytes = count * bytesPerPixel;
        // Tested before any of the packet's data is read; a packet may cross rows but not the end.
        if (bytes->Size() + packetBytes > total)
            Error("Wrong format", file);
        uint8_t* at = bytes->Extend(packetBytes);
        if (packet & tga::kRunPacketBit)
        {
            gFile.Read(file, runScratch, bytesPerPixel);
            for (int i = 0; i < count; ++i, at += bytesPerPixel)
                std::memcpy(at, runScratch, bytesPerPixel);
        }
        else
        {
            gFile.Read(file, at, packetBytes);
        }
    }
}

// The pixel's bytes, first byte least significant.
static uint32_t Assemble(const uint8_t* p, int bytesPerPixel)
{
    uint32_t d = 0;
    for (int i = bytesPerPixel - 1; i >= 0; --i)
        d = d << 8 | p[i];
    return d;
}

// One row of file pixels into colours, mirrored for a right-to-left file.
template <typename Decode>
static void DecodeRow(const uint8_t* from, CColor* to, int width, int bytesPerPixel, bool mirrored, Decode decode)
{
    if (mirrored)
    {
        for (int j = width - 1; j >= 0; --j, from += bytesPerPixel)
            to[j] = decode(from);
    }
    else
    {
        for (int j = 0; j < width; ++j, from += bytesPerPixel)
            to[j] = decode(from);
    }
}

// Calls use with the pixel decoder of the header's kind and depth. The table is the colour map
// for an 8-bit colour-mapped image, already indexed by the pixel value.
template <typename Use>
static void WithDecoder(const TgaHeader& header, const CColor* colorMap, const CColor* table, int bytesPerPixel,
                        Use use)
{
    switch (BaseType(header.imageType))
    {
    case tga::kColorMapped:
        if (bytesPerPixel == 1)
        {
            use([table](const uint8_t* p) { return table[*p]; });
        }
        else
        {
            // An index outside the map stands for no entry: that pixel stays opaque black.
            const int64_t start = header.colorMapStart;
            const int64_t length = header.colorMapLength;
            use([=](const uint8_t* p) {
                const int64_t index = int64_t(Assemble(p, bytesPerPixel)) - start;
                return index >= 0 && index < length ? colorMap[index] : CColor();
            });
        }
        break;
    case tga::kGrey:
        // The most significant byte of the pixel.
        use([bytesPerPixel](const uint8_t* p) {
            const uint8_t g = p[bytesPerPixel - 1];
            return CColor(g, g, g);
        });
        break;
    default:
        switch (bytesPerPixel)
        {
        case 4:
            use([](const uint8_t* p) { return CColor(p[2], p[1], p[0], p[3]); });
            break;
        case 3:
            use([](const uint8_t* p) { return CColor(p[2], p[1], p[0]); });
            break;
        case 2:
            use([](const uint8_t* p) { return From16Bit(uint32_t(p[0]) | uint32_t(p[1]) << 8); });
            break;
        default:
            // 8-bit true colour carries no colour this reader takes: every pixel is opaque black.
            use([](const uint8_t*) { return CColor(); });
            break;
        }
    }
}

// 32-bit pixel bytes are CColor bytes already: only the order of rows and columns may change.
static void OrientInPlace(const TgaHeader& header, CColor* image, bool rowsInPlace)
{
    const size_t width = header.width;
    const size_t height = header.height;
    if (header.bottomUp && !rowsInPlace && height > 1)
    {
        for (size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(image + top * width, image + (top + 1) * width, image + bottom * width);
    }
    if (header.rightToLeft)
    {
        for (size_t row = 0; row < height; ++row)
            std::reverse(image + row * width, image + (row + 1) * width);
    }
}

CColor* CTga::ReadPixels(FileHandle* file, const TgaHeader* header, const CColor* colorMap)
{
    const int bytesPerPixel = (header->pixelDepth + 7) / 8;
    const int width = header->width;
    const int height = header->height;
    const uint64_t pixelCount = uint64_t(width) * height;
    const uint64_t total = pixelCount * bytesPerPixel;
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    const bool runLength = (header->imageType & tga::kRunLengthBit) != 0;
    const bool asIs = BaseType(header->imageType) == tga::kTrueColor && bytesPerPixel == 4;
    auto targetRow = [&](int fileRow) { return header->bottomUp ? height - 1 - fileRow : fileRow; };

    CColor table[256];
    if (BaseType(header->imageType) == tga::kColorMapped && bytesPerPixel == 1)
        for (int d = 0; d < 256; ++d)
            if (d >= header->colorMapStart && d - header->colorMapStart < header->colorMapLength)
                table[d] = colorMap[d - header->colorMapStart];

    const int64_t left = gFile.BytesLeft(file);
    if (!runLength && left >= 0)
    {
        // The one read of the whole pixel data would come up short: fail as it would, now.
        if (uint64_t(left) < total)
            gFile.Error("Error while reading file", file);
        // The data is there: rows go straight to their places, 32-bit ones without a copy.
        std::unique_ptr<CColor[]> image(new CColor[pixelCount]);
        if (asIs)
        {
            for (int i = 0; i < height; ++i)
                gFile.Read(file, image.get() + size_t(targetRow(i)) * width, int(rowBytes));
            OrientInPlace(*header, image.get(), true);
            return image.release();
        }
        const std::unique_ptr<uint8_t[]> row(new uint8_t[rowBytes]);
        WithDecoder(*header, colorMap, table, bytesPerPixel, [&](auto decode) {
            for (int i = 0; i < height; ++i)
            {
                gFile.Read(file, row.get(), int(rowBytes));
                DecodeRow(row.get(), image.get() + size_t(targetRow(i)) * width, width, bytesPerPixel,
                          header->rightToLeft, decode);
            }
        });
        return image.release();
    }

    // Run-length data, or a stream that cannot tell its length: the pixel bytes gather in file
    // order in an array sized by what the file can hold. A run packet of 1 + bytesPerPixel bytes
    // gives at most 128 pixels; a stream of unknown length starts small and grows.
    uint64_t capacity = kFirstGuess;
    if (left >= 0)
        capacity = uint64_t(left) / (1 + bytesPerPixel) * tga::kMaxPacketPixels * bytesPerPixel;
    CPixelBytes bytes(total, capacity);
    if (runLength)
        ReadRle(file, header, &bytes, bytesPerPixel);
    else
        ReadRaw(file, &bytes);

    if (asIs)
    {
        CColor* image = bytes.Release();
        OrientInPlace(*header, image, false);
        return image;
    }
    std::unique_ptr<CColor[]> image(new CColor[pixelCount]);
    WithDecoder(*header, colorMap, table, bytesPerPixel, [&](auto decode) {
        for (int i = 0; i < height; ++i)
            DecodeRow(bytes.Data() + i * rowBytes, image.get() + size_t(targetRow(i)) * width, width,
                      bytesPerPixel, header->rightToLeft, decode);
    });
    return image.release();
}

void CTga::Error(const char* message, FileHandle* file)
{
    std::printf("TGA %s : %s\n", file->path, message);
    gFile.Close(file);
    ExitProcess(1);
}
