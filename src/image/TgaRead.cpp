// SPDX-License-Identifier: Zlib
// The TGA reader: the header's tests, the colour map, and the pixel data block by block into the
// row store, each kind by its decoder: raw rows read here, run-length packets walked by
// TgaPackets.cpp.
#include <zorv/CTga.h>

#include "base/Exit.h"
#include "base/Failure.h"
#include "image/RowStore.h"
#include "image/TgaDecoders.h"
#include "image/TgaFormat.h"
#include "image/TgaPackets.h"
#include "io/FileBuffer.h"

#include <algorithm>
#include <memory>
#include <new>

using decoders::BaseType;

CTga gTga;

namespace {

// Rows are read and decoded in blocks of about this many bytes: few large reads, and each block
// still in cache when its rows are turned into place.
constexpr size_t kBlockBytes = size_t(256) << 10;

// Prints "TGA <path> : <message>", closes the file and ends the program; within a
// RecoverableScope, throws the Failure.
[[noreturn]] void Refuse(const char* message, FileHandle* file) { FailClosing("TGA", message, file); }

// Reads and discards the data of the image's first pixels, raw or in run-length packets: the
// read-ahead of a seekable file before its image is allocated. buffer holds bufferBytes, at least
// a packet's worth.
void ReadAndDrop(FileHandle* file, bool runLength, int bytesPerPixel, uint64_t pixels, uint8_t* buffer,
                 size_t bufferBytes)
{
    if (runLength)
    {
        packets::ReadAndDrop(file, bytesPerPixel, pixels, buffer);
        return;
    }
    for (uint64_t left = pixels * bytesPerPixel; left > 0;)
    {
        const size_t bytes = size_t(std::min<uint64_t>(left, bufferBytes));
        gFile.Read(file, buffer, int(bytes));
        left -= bytes;
    }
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
        gFile.Read(file, store.WholeBlock(), rows * width * Decode::kBytes);
        store.PlaceWholeBlock();
    }
    else
    {
        gFile.Read(file, buffer, rows * width * Decode::kBytes);
        for (int k = 0; k < rows; ++k)
            decoders::DecodePixels(buffer + size_t(k) * width * Decode::kBytes, store.BlockRow(k), size_t(width),
                                   decode);
    }
}

// The 18 bytes field by field, each test as soon as its fields are read.
void ReadHeader(FileHandle* file, TgaHeader* header)
{
    header->idLength = gFile.ReadU8(file);
    header->colorMapType = gFile.ReadU8(file);
    if (header->colorMapType > 1)
        Refuse("Wrong format", file);
    header->imageType = gFile.ReadU8(file);
    const uint8_t type = BaseType(header->imageType);
    if (type != tga::kColorMapped && type != tga::kTrueColor && type != tga::kGrey)
        Refuse("Wrong format", file);
    header->colorMapStart = gFile.ReadU16(file);
    header->colorMapLength = gFile.ReadU16(file);
    header->colorMapDepth = gFile.ReadU8(file);
    if (header->colorMapType == 1 && header->colorMapLength != 0)
    {
        const uint8_t depth = header->colorMapDepth;
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            Refuse("Wrong format", file);
    }
    header->xOrigin = gFile.ReadU16(file);
    header->yOrigin = gFile.ReadU16(file);
    header->width = gFile.ReadU16(file);
    header->height = gFile.ReadU16(file);
    header->pixelDepth = gFile.ReadU8(file);
    const uint8_t depth = header->pixelDepth;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        Refuse("Wrong format", file);
    const uint8_t descriptor = gFile.ReadU8(file);
    if ((descriptor & tga::kReservedBits) != 0)
        Refuse("Wrong format", file);
    header->alphaBits = descriptor & tga::kAlphaBitsMask;
    if (header->alphaBits != 0 && header->alphaBits != 1 && header->alphaBits != 8)
        Refuse("Wrong format", file);
    header->rightToLeft = (descriptor & tga::kRightToLeftBit) != 0;
    header->bottomUp = (descriptor & tga::kTopToBottomBit) == 0;
    if (type == tga::kColorMapped && header->colorMapLength == 0)
        Refuse("Wrong format", file);
}

// The colour map of a colour-mapped image (the caller owns it), else null after skipping it.
CColor* ReadColorMap(FileHandle* file, const TgaHeader* header)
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
            entry = decoders::From16Bit(gFile.ReadU16(file));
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

// The image's pixels, raw or run-length encoded, decoded block by block into the row store.
CColor* ReadPixels(FileHandle* file, const TgaHeader* header, const CColor* colorMap, const LoadLimits& limits)
{
    const int bytesPerPixel = (header->pixelDepth + 7) / 8;
    const int width = header->width;
    const int height = header->height;
    const uint64_t pixelCount = uint64_t(width) * height;
    const bool runLength = (header->imageType & tga::kRunLengthBit) != 0;

    // Raw data needs every byte: a regular file too short for it fails now, as its read would.
    const int64_t fileBytes = gFile.BytesLeft(file);
    if (!runLength && fileBytes >= 0 && uint64_t(fileBytes) < pixelCount * bytesPerPixel)
        gFile.Error("Error while reading file", file);

    CColor table[256];
    if (BaseType(header->imageType) == tga::kColorMapped && bytesPerPixel == 1)
        for (int d = header->colorMapStart; d < 256 && d - header->colorMapStart < header->colorMapLength; ++d)
            table[d] = colorMap[d - header->colorMapStart];

    RowOrder order;
    order.rightToLeft = header->rightToLeft != 0;
    order.bottomUp = header->bottomUp != 0;
    if (pixelCount == 0)
        return CRowStore(width, height, order, CRowStore::kMakeImageNow, limits.bytes).TakeImage();
    const int rowsPerBlock = int(std::max<size_t>(1, kBlockBytes / (size_t(width) * bytesPerPixel)));
    const size_t bufferBytes = size_t(rowsPerBlock) * width * bytesPerPixel;
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferBytes]);

    // Seekable input: before a large image is allocated, its first quarter is read and discarded,
    // then the reader seeks back, so that memory stays within 4 times the bytes read, with no
    // copy. A stream keeps its rows in the row store until a third of the image is read, as every
    // other decoder does. The seekable way pays for its lines. In medians of 7 runs of bench/'s
    // 4096 x 4096 loads, it took 35 ms where the stream's way takes 43 (24-bit raw), 33 where 49
    // (32-bit run-length, flat) and 38 where 58 (colour-mapped run-length).
    const bool seekable = fileBytes >= 0;
    if (seekable && CRowStore::IsLarge(pixelCount))
    {
        const int64_t start = ReadPosition(file);
        ReadAndDrop(file, runLength, bytesPerPixel, CRowStore::PixelsToReadAhead(pixelCount), buffer.get(),
                    bufferBytes);
        SeekRead(file, start);
    }
    CRowStore store(width, height, order, seekable ? CRowStore::kMakeImageNow : CRowStore::kMakeImageOnceEnoughRead,
                    limits.bytes);
    std::unique_ptr<uint8_t[]> expanded;
    if (runLength)
        expanded.reset(new uint8_t[(size_t(width) + packets::kShortPacket) * bytesPerPixel]);
    packets::Walk walk = {pixelCount, 0, false, CColor(), expanded.get()};
    decoders::WithDecoder(*header, colorMap, table, [&](auto decode) {
        for (int first = 0, rows = 0; first < height; first += rows)
        {
            rows = store.StartBlock(std::min(rowsPerBlock, height - first));
            if (runLength)
                for (int k = 0; k < rows; ++k)
                    packets::ReadRle(file, &walk, store.BlockRow(k), size_t(width), decode);
            else
                ReadRawRows(file, store, rows, width, buffer.get(), decode);
            store.FinishBlock();
        }
    });
    return store.TakeImage();
}

} // namespace

CColor* CTga::Load(const char* path, int* width, int* height)
{
    Image image;
    if (const Error error = TryLoad(path, &image))
        Fail(error);
    *width = image.width;
    *height = image.height;
    return image.pixels.release();
}

CColor* CTga::Load(FileHandle* file, int* width, int* height)
{
    Image image;
    if (const Error error = TryLoad(file, &image))
        FailClosing(error, file);
    *width = image.width;
    *height = image.height;
    return image.pixels.release();
}

Error CTga::TryLoad(const char* path, Image* image, const LoadLimits& limits)
{
    FileHandle* file = nullptr;
    if (const Error error = gFile.TryOpen(path, "rb", &file))
        return error;
    Error error = TryLoad(file, image, limits);
    if (error)
    {
        error.closing = AbandonFile(file).line;
        return error;
    }
    return gFile.TryClose(file);
}

Error CTga::TryLoad(FileHandle* file, Image* image, const LoadLimits& limits)
{
    Image loaded;
    const Error error = Recover("TGA", file->path, [&] {
        TgaHeader header;
        ReadHeader(file, &header);
        // A limit of the caller's: refused before any pixel takes memory.
        if (limits.pixels != 0 && uint64_t(header.width) * header.height > limits.pixels)
            Refuse("Wrong size", file);
        gFile.Skip(file, header.idLength);
        const std::unique_ptr<CColor[]> colorMap(ReadColorMap(file, &header));
        loaded = Image(ReadPixels(file, &header, colorMap.get(), limits), header.width, header.height);
    });
    if (!error)
        *image = std::move(loaded);
    return error;
}

void CTga::LoadHeader(const char* path, TgaHeader* header)
{
    if (const Error error = TryLoadHeader(path, header))
        Fail(error);
}

Error CTga::TryLoadHeader(const char* path, TgaHeader* header)
{
    FileHandle* file = nullptr;
    if (const Error error = gFile.TryOpen(path, "rb", &file))
        return error;
    Error error = Recover("TGA", file->path, [&] { ReadHeader(file, header); });
    if (error)
    {
        error.closing = AbandonFile(file).line;
        return error;
    }
    return gFile.TryClose(file);
}
