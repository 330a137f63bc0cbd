// The TGA reader. Memory follows the file, not the header: no array is larger than what the
// file can actually supply, so a short file that claims a huge image fails with its line instead
// of exhausting memory first.
#include "image/CTga.h"

#include "io/Exit.h"

#include <algorithm>
#include <cstring>
#include <utility>

CTga gTga;

// Where memory cannot be sized from the file (a pipe), it starts here and grows as data arrives.
constexpr uint64_t kFirstGuess = uint64_t(1) << 20;
// Rows are read in blocks of about this size: it fits the cache that the next step reads from.
constexpr size_t kBlockBytes = size_t(256) << 10;

CPixelBytes::CPixelBytes(uint64_t total, uint64_t capacity) : total(total), size(0), capacity(0)
{
    Reserve(std::min(total, capacity));
}

void CPixelBytes::Reserve(uint64_t bytes)
{
    std::unique_ptr<uint8_t[]> grown(new uint8_t[bytes]);
    if (size > 0)
        std::memcpy(grown.get(), storage.get(), size);
    storage = std::move(grown);
    capacity = bytes;
}

uint8_t* CPixelBytes::Extend(uint64_t bytes)
{
    if (size + bytes > capacity)
        Reserve(std::min(total, std::max(size + bytes, 2 * capacity)));
    uint8_t* at = storage.get() + size;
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

void CTga::ReadRle(FileHandle* file, TgaPackets* packets, uint8_t* out, size_t size)
{
    const int bytesPerPixel = packets->bytesPerPixel;
    while (size > 0)
    {
        if (packets->left == 0)
        {
            const uint8_t header = gFile.ReadU8(file);
            const int count = (header & tga::kPacketCountMask) + 1;
            // Tested before any of the packet's data is read: a packet may run on into the next
            // row, but not past the end of the image.
            if (packets->position + uint64_t(count) * bytesPerPixel > packets->total)
                Error("Wrong format", file);
            packets->position += uint64_t(count) * bytesPerPixel;
            packets->left = count;
            packets->repeat = (header & tga::kRunPacketBit) != 0;
            if (packets->repeat)
                gFile.Read(file, packets->run, bytesPerPixel);
        }
        const int take = int(std::min<size_t>(packets->left, size / bytesPerPixel));
        if (packets->repeat)
        {
            for (int i = 0; i < take; ++i, out += bytesPerPixel)
                std::memcpy(out, packets->run, bytesPerPixel);
        }
        else
        {
            gFile.Read(file, out, take * bytesPerPixel);
            out += take * bytesPerPixel;
        }
        packets->left -= take;
        size -= size_t(take) * bytesPerPixel;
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

CColor* CTga::ReadPixels(FileHandle* file, const TgaHeader* header, const CColor* colorMap)
{
    const int bytesPerPixel = (header->pixelDepth + 7) / 8;
    const int width = header->width;
    const int height = header->height;
    const uint64_t pixelCount = uint64_t(width) * height;
    const uint64_t total = pixelCount * bytesPerPixel;
    // At most 65535 x 4 bytes, so each row is one read of an int length.
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    const bool runLength = (header->imageType & tga::kRunLengthBit) != 0;
    // 32-bit true-colour bytes are CColor bytes already.
    const bool asIs = BaseType(header->imageType) == tga::kTrueColor && bytesPerPixel == 4;
    auto targetRow = [&](int fileRow) { return size_t(header->bottomUp ? height - 1 - fileRow : fileRow); };

    CColor table[256];
    if (BaseType(header->imageType) == tga::kColorMapped && bytesPerPixel == 1)
        for (int d = header->colorMapStart; d < 256 && d - header->colorMapStart < header->colorMapLength; ++d)
            table[d] = colorMap[d - header->colorMapStart];

    // Consecutive rows of pixel bytes, in file order. Rows are read in blocks of about kBlockBytes:
    // few large reads, each block still in cache for what follows.
    const int rowsPerBlock = rowBytes == 0 ? std::max(height, 1) : std::max(1, int(kBlockBytes / rowBytes));
    TgaPackets packets = {bytesPerPixel, total, 0, 0, false, {}};
    auto readRows = [&](uint8_t* into, int rows) {
        if (runLength)
            ReadRle(file, &packets, into, rows * rowBytes);
        else
            gFile.Read(file, into, int(rows * rowBytes));
    };

    // Whether the file can hold the whole image: raw data needs every byte, and a run packet of
    // 1 + bytesPerPixel bytes stands for at most 128 pixels.
    const int64_t left = gFile.BytesLeft(file);
    const uint64_t most =
        runLength ? uint64_t(left) / (1 + bytesPerPixel) * tga::kMaxPacketPixels * bytesPerPixel : uint64_t(left);
    if (left >= 0 && !runLength && most < total)
        gFile.Error("Error while reading file", file); // as the read of the whole data would, now

    std::unique_ptr<CColor[]> image;
    if (left >= 0 && most >= total)
    {
        // The image fits what the file holds: each block of rows goes straight to its place.
        image.reset(new CColor[pixelCount]);
        const std::unique_ptr<uint8_t[]> block(new uint8_t[asIs ? 0 : rowsPerBlock * rowBytes]);
        WithDecoder(*header, colorMap, table, bytesPerPixel, [&](auto decode) {
            for (int first = 0; first < height; first += rowsPerBlock)
            {
                const int rows = std::min(rowsPerBlock, height - first);
                if (!asIs)
                {
                    readRows(block.get(), rows);
                    for (int k = 0; k < rows; ++k)
                        DecodeRow(block.get() + k * rowBytes, image.get() + targetRow(first + k) * width, width,
                                  bytesPerPixel, header->rightToLeft, decode);
                    continue;
                }
                // The block's rows fill the image rows they belong to, in file order; a bottom-up
                // block is then turned over in place.
                CColor* to = image.get() + size_t(header->bottomUp ? height - first - rows : first) * width;
                readRows(reinterpret_cast<uint8_t*>(to), rows);
                for (int top = 0, bottom = rows - 1; header->bottomUp && top < bottom; ++top, --bottom)
                    std::swap_ranges(to + size_t(top) * width, to + size_t(top + 1) * width,
                                     to + size_t(bottom) * width);
                for (int k = 0; header->rightToLeft && k < rows; ++k)
                    std::reverse(to + size_t(k) * width, to + size_t(k + 1) * width);
            }
        });
        return image.release();
    }

    // A stream that cannot tell its length, or a short file that claims more than it can hold:
    // the pixel bytes gather in file order in an array that grows only as rows arrive.
    CPixelBytes bytes(total, kFirstGuess);
    for (int first = 0; first < height; first += rowsPerBlock)
    {
        const int rows = std::min(rowsPerBlock, height - first);
        readRows(bytes.Extend(rows * rowBytes), rows);
    }
    image.reset(new CColor[pixelCount]);
    WithDecoder(*header, colorMap, table, bytesPerPixel, [&](auto decode) {
        for (int i = 0; i < height; ++i)
            DecodeRow(bytes.Data() + i * rowBytes, image.get() + targetRow(i) * width, width, bytesPerPixel,
                      header->rightToLeft, decode);
    });
    return image.release();
}

void CTga::Error(const char* message, FileHandle* file)
{
    std::printf("TGA %s : %s\n", file->path, message);
    gFile.Close(file);
    ExitProcess(1);
}
