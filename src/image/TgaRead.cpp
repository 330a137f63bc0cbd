// The TGA reader. Memory follows what the file delivers, not what its header claims: a short file
// that claims a huge image fails with its line after touching little more than it held.
#include "image/CTga.h"

#include "io/Exit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

CTga gTga;

// Where the run-length decoder stands in the stream of packets, which runs on across rows.
struct TgaPackets
{
    uint64_t unclaimed; // pixels of the image that no packet read so far stands for
    int pending;        // pixels of the current packet not yet delivered
    bool repeating;     // whether the current packet is a run packet
    CColor repeated;    // the decoded pixel of a run packet
};

namespace {

// Rows are read and decoded in blocks of about this many bytes: few large reads, and each block
// still in cache when its rows are turned into place.
constexpr size_t kBlockBytes = size_t(256) << 10;

// An image of up to kTrustedPixels is made at once. A larger one is made only when the file has
// delivered at least 1 / kTrustRatio of its pixels; until then the rows gather in blocks.
constexpr uint64_t kTrustedPixels = uint64_t(1) << 19; // 2 MiB of colour
constexpr uint64_t kTrustRatio = 8;

uint8_t BaseType(uint8_t imageType) { return imageType & ~tga::kRunLengthBit; }

// Blue, green and red from bits 0-4, 5-9 and 10-14, shifted up without scaling; bit 15 unused.
CColor From16Bit(uint32_t v)
{
    return CColor(uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3));
}

// The pixel decoders: each turns kBytes bytes of the file into a colour. kBytesAreCColor marks
// the one whose file bytes are a CColor's bytes already, which can be read straight into place.
struct TrueColor32
{
    static constexpr int kBytes = 4;
    static constexpr bool kBytesAreCColor = true;
    CColor operator()(const uint8_t* p) const { return CColor(p[2], p[1], p[0], p[3]); }
};

struct TrueColor24
{
    static constexpr int kBytes = 3;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t* p) const { return CColor(p[2], p[1], p[0]); }
};

// Through a table of every 16-bit value's colour, made once: a lookup is cheaper than the shifts.
struct TrueColor16
{
    static constexpr int kBytes = 2;
    static constexpr bool kBytesAreCColor = false;
    static const CColor* Table()
    {
        static const std::vector<CColor> table = [] {
            std::vector<CColor> all(65536);
            for (uint32_t v = 0; v < all.size(); ++v)
                all[v] = From16Bit(v);
            return all;
        }();
        return table.data();
    }
    const CColor* table = Table();
    CColor operator()(const uint8_t* p) const { return table[uint32_t(p[0]) | uint32_t(p[1]) << 8]; }
};

// 8-bit true colour carries no colour this reader takes: every pixel is opaque black.
struct TrueColor8
{
    static constexpr int kBytes = 1;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t*) const { return CColor(); }
};

// Grey is the pixel's most significant byte.
template <int N> struct Grey
{
    static constexpr int kBytes = N;
    static constexpr bool kBytesAreCColor = false;
    CColor operator()(const uint8_t* p) const { return CColor(p[N - 1], p[N - 1], p[N - 1]); }
};

// 8-bit indices go through a table of all 256, already shifted by the map's start.
struct MappedByTable
{
    static constexpr int kBytes = 1;
    static constexpr bool kBytesAreCColor = false;
    const CColor* table;
    CColor operator()(const uint8_t* p) const { return table[*p]; }
};

// An index outside the map stands for no entry: that pixel stays opaque black.
template <int N> struct Mapped
{
    static constexpr int kBytes = N;
    static constexpr bool kBytesAreCColor = false;
    const CColor* map;
    int64_t start;
    int64_t length;
    CColor operator()(const uint8_t* p) const
    {
        uint32_t d = 0;
        for (int i = N - 1; i >= 0; --i)
            d = d << 8 | p[i];
        const int64_t index = int64_t(d) - start;
        return index >= 0 && index < length ? map[index] : CColor();
    }
};

// Calls use with the decoder of the header's kind and depth.
template <typename Use> void WithDecoder(const TgaHeader& header, const CColor* colorMap, const CColor* table, Use use)
{
    const int bytesPerPixel = (header.pixelDepth + 7) / 8;
    switch (BaseType(header.imageType))
    {
    case tga::kColorMapped:
    {
        const int64_t start = header.colorMapStart;
        const int64_t length = header.colorMapLength;
        switch (bytesPerPixel)
        {
        case 1:
            return use(MappedByTable{table});
        case 2:
            return use(Mapped<2>{colorMap, start, length});
        case 3:
            return use(Mapped<3>{colorMap, start, length});
        default:
            return use(Mapped<4>{colorMap, start, length});
        }
    }
    case tga::kGrey:
        switch (bytesPerPixel)
        {
        case 1:
            return use(Grey<1>{});
        case 2:
            return use(Grey<2>{});
        case 3:
            return use(Grey<3>{});
        default:
            return use(Grey<4>{});
        }
    default:
        switch (bytesPerPixel)
        {
        case 1:
            return use(TrueColor8{});
        case 2:
            return use(TrueColor16{});
        case 3:
            return use(TrueColor24{});
        default:
            return use(TrueColor32{});
        }
    }
}

// Where decoded rows go. They arrive in file order, in blocks of rows; the store alone knows the
// origin bits. Until the file has shown that it can fill the image, each block is kept as it
// comes, and copied into place once the image is made.
class CRowStore
{
  public:
    // assured: the pixels the file is known to hold already.
    CRowStore(const TgaHeader& header, uint64_t assured)
        : width(header.width), height(header.height), rightToLeft(header.rightToLeft != 0),
          bottomUp(header.bottomUp != 0), pixelCount(uint64_t(width) * height), placed(0), rows(0), block(nullptr)
    {
        MakeImageIfTrusted(assured);
    }

    // Starts a block of the next rows of the file, at most wanted; returns how many. Kept blocks
    // grow with what has come, so that a file that stops early has cost little.
    int Next(int wanted)
    {
        rows = image ? wanted : std::min(wanted, std::max(1, placed));
        if (image)
            return rows;
        staged.push_back({std::unique_ptr<CColor[]>(new CColor[size_t(rows) * width]), rows});
        block = staged.back().pixels.get();
        return rows;
    }

    // Where the block's k-th row goes.
    CColor* Row(int k) const
    {
        if (!image)
            return block + size_t(k) * width;
        const int fileRow = placed + k;
        return image.get() + size_t(bottomUp ? height - 1 - fileRow : fileRow) * width;
    }

    // The block's rows, one after another in file order, for a reader that fills them in one go;
    // Turn then puts them in place.
    CColor* Whole() const { return bottomUp && image ? Row(rows - 1) : Row(0); }
    void Turn()
    {
        CColor* first = Whole();
        for (int top = 0, bottom = rows - 1; bottomUp && image && top < bottom; ++top, --bottom)
            std::swap_ranges(first + size_t(top) * width, first + size_t(top + 1) * width,
                             first + size_t(bottom) * width);
    }

    // The block's rows hold their pixels in file order: mirror them, and count them delivered.
    void Done()
    {
        for (int k = 0; rightToLeft && k < rows; ++k)
            std::reverse(Row(k), Row(k) + width);
        placed += rows;
        if (!image)
            MakeImageIfTrusted(uint64_t(placed) * width);
    }

    // The whole image, once every row is placed; the caller owns it.
    CColor* Release()
    {
        MakeImageIfTrusted(pixelCount);
        return image.release();
    }

  private:
    void MakeImageIfTrusted(uint64_t delivered)
    {
        if (image || pixelCount > std::max(kTrustedPixels, kTrustRatio * delivered))
            return;
        image.reset(new CColor[pixelCount]);
        int fileRow = 0;
        for (Block& kept : staged)
        {
            for (int k = 0; k < kept.rows; ++k, ++fileRow)
            {
                const int target = bottomUp ? height - 1 - fileRow : fileRow;
                std::memcpy(static_cast<void*>(image.get() + size_t(target) * width),
                            kept.pixels.get() + size_t(k) * width, size_t(width) * sizeof(CColor));
            }
            kept.pixels.reset(); // freed as it is copied: the peak is the image and one block
        }
        staged.clear();
    }

    const int width;
    const int height;
    const bool rightToLeft;
    const bool bottomUp;
    const uint64_t pixelCount;
    int placed; // rows of the file before the current block
    int rows;   // rows of the current block
    CColor* block;
    std::unique_ptr<CColor[]> image;
    // The blocks kept until the image is made, in file order.
    struct Block
    {
        std::unique_ptr<CColor[]> pixels;
        int rows;
    };
    std::vector<Block> staged;
};

// count pixels of file bytes into colours.
template <typename Decode> void DecodePixels(const uint8_t* from, CColor* to, size_t count, Decode decode)
{
    for (size_t k = 0; k < count; ++k, from += Decode::kBytes)
        to[k] = decode(from);
}

// Reads the store's current block of raw rows. Pixels that are CColor bytes already go straight
// to their rows; others are read into buffer, a block's worth, and decoded row by row.
template <typename Decode>
void ReadRawRows(FileHandle* file, CRowStore& store, int rows, int width, uint8_t* buffer, Decode decode)
{
    if constexpr (Decode::kBytesAreCColor)
    {
        (void)buffer;
        (void)decode;
        gFile.Read(file, store.Whole(), rows * width * Decode::kBytes);
        store.Turn();
    }
    else
    {
        gFile.Read(file, buffer, rows * width * Decode::kBytes);
        for (int k = 0; k < rows; ++k)
            DecodePixels(buffer + size_t(k) * width * Decode::kBytes, store.Row(k), size_t(width), decode);
    }
}

} // namespace

CColor* CTga::Load(const char* path, int* width, int* height)
{
    FileHandle* file = gFile.Open(path, "rb");
    TgaHeader header;
    ReadHeader(file, &header);
    gFile.Skip(file, header.idLength);
    CColor* pixels = nullptr;
    try
    {
        const std::unique_ptr<CColor[]> colorMap(ReadColorMap(file, &header));
        pixels = ReadPixels(file, &header, colorMap.get());
    }
    catch (const std::bad_alloc&)
    {
        Error("Out of memory", file);
    }
    *width = header.width;
    *height = header.height;
    gFile.Close(file);
    return pixels;
}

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

CColor* CTga::ReadColorMap(FileHandle* file, const TgaHeader* header)
{
    const int entryBytes = (header->colorMapDepth + 7) / 8;
    if (BaseType(header->imageType) != tga::kColorMapped)
    {
        gFile.Skip(file, header->colorMapLength * entryBytes);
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

template <typename Decode>
void CTga::ReadRle(FileHandle* file, TgaPackets* packets, CColor* out, size_t count, Decode decode)
{
    uint8_t raw[tga::kMaxPacketPixels * 4];
    while (count > 0)
    {
        if (packets->pending == 0)
        {
            const uint8_t header = gFile.ReadU8(file);
            const int pixels = (header & tga::kPacketCountMask) + 1;
            // Tested before any of the packet's data is read: a packet may run on into the next
            // row, but not past the end of the image.
            if (uint64_t(pixels) > packets->unclaimed)
                Error("Wrong format", file);
            packets->unclaimed -= pixels;
            packets->pending = pixels;
            packets->repeating = (header & tga::kRunPacketBit) != 0;
            if (packets->repeating)
            {
                gFile.Read(file, raw, Decode::kBytes);
                packets->repeated = decode(raw);
            }
        }
        const int take = int(std::min<size_t>(size_t(packets->pending), count));
        if (packets->repeating)
            std::fill_n(out, take, packets->repeated);
        else if constexpr (Decode::kBytesAreCColor)
            gFile.Read(file, out, take * Decode::kBytes);
        else
        {
            gFile.Read(file, raw, take * Decode::kBytes);
            DecodePixels(raw, out, size_t(take), decode);
        }
        out += take;
        count -= size_t(take);
        packets->pending -= take;
    }
}

CColor* CTga::ReadPixels(FileHandle* file, const TgaHeader* header, const CColor* colorMap)
{
    const int bytesPerPixel = (header->pixelDepth + 7) / 8;
    const int width = header->width;
    const int height = header->height;
    const uint64_t pixelCount = uint64_t(width) * height;
    const bool runLength = (header->imageType & tga::kRunLengthBit) != 0;

    // Raw data needs every byte: a regular file too short for it fails now, as its read would.
    // One that holds it all may have its image made at once.
    const int64_t fileBytes = gFile.BytesLeft(file);
    const bool holdsRawData = !runLength && fileBytes >= 0;
    if (holdsRawData && uint64_t(fileBytes) < pixelCount * bytesPerPixel)
        gFile.Error("Error while reading file", file);

    CColor table[256];
    if (BaseType(header->imageType) == tga::kColorMapped && bytesPerPixel == 1)
        for (int d = header->colorMapStart; d < 256 && d - header->colorMapStart < header->colorMapLength; ++d)
            table[d] = colorMap[d - header->colorMapStart];

    CRowStore store(*header, holdsRawData ? pixelCount : 0);
    if (pixelCount == 0)
        return store.Release();
    const int rowsPerBlock = int(std::max<size_t>(1, kBlockBytes / (size_t(width) * bytesPerPixel)));
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[runLength ? 0 : size_t(rowsPerBlock) * width * bytesPerPixel]);
    TgaPackets packets = {pixelCount, 0, false, CColor()};
    WithDecoder(*header, colorMap, table, [&](auto decode) {
        for (int first = 0, rows = 0; first < height; first += rows)
        {
            rows = store.Next(std::min(rowsPerBlock, height - first));
            if (runLength)
                for (int k = 0; k < rows; ++k)
                    ReadRle(file, &packets, store.Row(k), size_t(width), decode);
            else
                ReadRawRows(file, store, rows, width, buffer.get(), decode);
            store.Done();
        }
    });
    return store.Release();
}

void CTga::Error(const char* message, FileHandle* file)
{
    PrintLine(message, file->path);
    gFile.Close(file);
    ExitProcess(1);
}

void CTga::Error(const char* message, const char* path)
{
    PrintLine(message, path);
    ExitProcess(1);
}

void CTga::PrintLine(const char* message, const char* path) { std::printf("TGA %s : %s\n", path, message); }
