// SPDX-License-Identifier: Zlib
// GIF through giflib: the first frame, interlaced or not, on its canvas, as Pillow shows it. The
// canvas is the logical screen, grown to hold a frame that passes its edge; where the frame does
// not cover it, it has the colour of the transparent index, or of index 0 where there is none.
// Colours come from the frame's own colour table, or the file's, and are grey (index i is i, i, i)
// past its end or where there is none; the transparent index of the graphic control extension
// before the frame is transparent, its colour kept. The frames after the first are not read.
//
// The frame's indices are kept, a byte a pixel, as its rows come; the image is made once they are
// all there. A frame whose data ends before its last pixel is refused, as a damaged JPEG is.
#include "codecs/Readers.h"

#include "base/Memory.h"
#include "image/RowStore.h"
#include "io/FileBuffer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Where a read stands, for giflib's callback and for the lines of a failure.
struct Reading
{
    FileHandle* file;
    uint64_t taken = 0; // bytes of the file given to giflib
    bool ended = false; // the file ended before giflib had its bytes
};

int ReadBytes(GifFileType* gif, GifByteType* to, int length)
{
    Reading* reading = static_cast<Reading*>(gif->UserData);
    const size_t count = ReadUpTo(reading->file, to, size_t(length));
    reading->taken += count;
    reading->ended = reading->ended || count < size_t(length);
    return int(count);
}

struct Close
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using Gif = std::unique_ptr<GifFileType, Close>;

// The line of a failure of giflib's: the file service's where the file ended, else the reader's.
[[noreturn]] void Failed(const Reading& reading, int error)
{
    if (reading.ended)
        gFile.Error("Error while reading file", reading.file);
    ReaderError("GIF", error == D_GIF_ERR_NOT_ENOUGH_MEM ? "Out of memory" : "Wrong format", reading.file);
}

// Passes over the records before the first image, and returns the transparent index that their
// graphic control extensions give (the last that gives one, as Pillow takes it), or -1.
int ReadUpToFirstImage(GifFileType* gif, const Reading& reading)
{
    int transparent = -1;
    for (;;)
    {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            Failed(reading, gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE)
            return transparent;
        if (type != EXTENSION_RECORD_TYPE)
            ReaderError("GIF", "Wrong format", reading.file);
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            Failed(reading, gif->Error);
        // The extension's first block: its length, then flags, the delay and the index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 1) != 0)
            transparent = block[4];
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                Failed(reading, gif->Error);
    }
}

// The row of the frame that its row of the file is: interlaced, every eighth from 0, every eighth
// from 4, every fourth from 2, then every second from 1.
int RowInFrame(int fileRow, int height, bool interlaced)
{
    if (!interlaced)
        return fileRow;
    const int kStart[] = {0, 4, 2, 1};
    const int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
    {
        const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (fileRow < rows)
            return kStart[pass] + fileRow * kStep[pass];
        fileRow -= rows;
    }
    return 0;
}

} // namespace

Image LoadGif(FileHandle* file, const LoadLimits& limits)
{
    Reading reading{file};
    int error = 0;
    Gif gif(DGifOpen(&reading, ReadBytes, &error));
    if (gif == nullptr)
        Failed(reading, error);
    const int transparent = ReadUpToFirstImage(gif.get(), reading);
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        Failed(reading, gif->Error);
    const GifImageDesc frame = gif->Image;
    const uint32_t left = uint32_t(frame.Left), top = uint32_t(frame.Top);
    const uint32_t frameWidth = uint32_t(frame.Width), frameHeight = uint32_t(frame.Height);
    const uint32_t width = std::max(uint32_t(gif->SWidth), left + frameWidth);
    const uint32_t height = std::max(uint32_t(gif->SHeight), top + frameHeight);
    if (width == 0 || height == 0)
        ReaderError("GIF", "Wrong format", file);
    if (TooLarge(width, height, limits))
        ReaderError("GIF", "Wrong size", file);
    const uint64_t framePixels = uint64_t(frameWidth) * frameHeight, pixels = uint64_t(width) * height;
    // The indices, and the image made of them.
    if (BeyondByteLimit(pixels, sizeof(CColor) + 1, limits))
        ReaderError("GIF", "Out of memory", file);

    // The colours of the 256 indices.
    CColor colors[256];
    for (int k = 0; k < 256; ++k)
        colors[k] = CColor(uint8_t(k), uint8_t(k), uint8_t(k));
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    for (int k = 0; map != nullptr && k < std::min(map->ColorCount, 256); ++k)
        colors[k] = CColor(map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue);
    if (transparent >= 0)
        colors[transparent].a = 0;
    const CColor fill = colors[transparent >= 0 ? transparent : 0];

    // The frame's indices in the file's row order, kept as they are decoded.
    memory::CRegion indices;
    for (uint32_t row = 0; row < frameHeight; ++row)
    {
        const size_t end = size_t(row + 1) * frameWidth;
        if (end > indices.Size())
            indices.Reserve(std::min<size_t>(std::max(end, 2 * indices.Size()), size_t(framePixels)));
        GifPixelType* line = static_cast<GifPixelType*>(indices.Data()) + size_t(row) * frameWidth;
        if (DGifGetLine(gif.get(), line, int(frameWidth)) == GIF_ERROR)
            Failed(reading, gif->Error);
    }
    // The canvas past the frame costs no byte of the file.
    if (MoreThanBytesHold(pixels - framePixels, reading.taken))
        ReaderError("GIF", "Wrong size", file);
    gif.reset();

    // Row by row of the canvas, the frame's pixels between the fill.
    const bool interlaced = frame.Interlace;
    std::unique_ptr<int[]> fileRows(new int[frameHeight]);
    for (uint32_t row = 0; row < frameHeight; ++row)
        fileRows[RowInFrame(int(row), int(frameHeight), interlaced)] = int(row);
    const GifPixelType* kept = static_cast<const GifPixelType*>(indices.Data());
    CRowStore store(int(width), int(height), RowOrder(), CRowStore::kMakeImageNow, limits.bytes);
    constexpr int kBlockRows = 16;
    for (uint32_t y = 0; y < height;)
    {
        const int rows = store.StartBlock(kBlockRows);
        for (int k = 0; k < rows; ++k)
        {
            CColor* to = store.BlockRow(k);
            const uint32_t line = y + uint32_t(k);
            if (line < top || line >= top + frameHeight)
            {
                std::fill(to, to + width, fill);
                continue;
            }
            const GifPixelType* from = kept + size_t(fileRows[line - top]) * frameWidth;
            std::fill(to, to + left, fill);
            for (uint32_t x = 0; x < frameWidth; ++x)
                to[left + x] = colors[from[x]];
            std::fill(to + left + frameWidth, to + width, fill);
        }
        store.FinishBlock();
        y += uint32_t(rows);
    }
    return Image(store.TakeImage(), int(width), int(height));
}
