// SPDX-License-Identifier: Zlib
// Run-length bitmaps, RLE8 and RLE4, decoded into palette indices as Pillow decodes them, with
// every escape: the end of a line (of a row that ends early, or is empty), the end of the image, a
// move (delta) and literal runs.
#include "codecs/Bmp.h"
#include "codecs/Readers.h"

#include <zorv/CFile.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The second byte of a pair whose first is 0; from 3 on it counts the pixels of a literal run.
enum Escape : uint8_t
{
    kEndOfLine = 0,
    kEndOfBitmap = 1,
    kMove = 2,
};

// A run makes at most 255 pixels of two bytes, and encoders end each line after its runs: a
// image of one colour from ImageMagick makes some 117 pixels a byte. Only the escapes that leave
// pixels behind (the end of a line, a move) make more, and a few hundred bytes of them claim
// gigabytes of image. Past its first million pixels, an image may make at most 1024 a byte
// read: memory (the rows of colour that the store keeps) and time stay within 5 KiB a byte.
constexpr uint64_t kFreePixels = uint64_t(1) << 20;
constexpr uint64_t kPixelsPerByte = 1024;

// Rows go to the store this many at a time.
constexpr int kBlockRows = 16;

class CRunLength
{
  public:
    CRunLength(FileHandle* file, uint32_t width, uint32_t height, bool fourBits, const std::vector<CColor>& palette,
               CRowStore& store)
        : file(file), width(width), height(height), total(uint64_t(width) * height), fourBits(fourBits),
          palette(palette), store(store)
    {}

    void Decode()
    {
        while (at < total)
        {
            uint8_t pair[2];
            Take(pair, 2);
            if (pair[0] != 0)
                Run(pair[0], pair[1]);
            else if (pair[1] == kEndOfLine)
                EndLine();
            else if (pair[1] == kEndOfBitmap)
                break;
            else if (pair[1] == kMove)
            {
                uint8_t move[2];
                Take(move, 2);
                at += move[0] + uint64_t(move[1]) * width;
                x = at % width;
            }
            else
                Literal(pair[1]);
            if (at > kFreePixels + kPixelsPerByte * taken)
                ReaderError("BMP", "Wrong format", file);
            Deliver(at / width);
        }
        // Pillow refuses an image whose data ends before its last pixel.
        if (at < total)
            ReaderError("BMP", "Wrong format", file);
        Deliver(height);
    }

  private:
    void Take(uint8_t* bytes, int count)
    {
        gFile.Read(file, bytes, count);
        taken += uint64_t(count);
    }

    // The rows before endRow, which no run can reach any more, to the store: what a move or an end
    // of line passed over is index 0.
    void Deliver(uint64_t endRow)
    {
        endRow = std::min(endRow, height);
        while (rowsDelivered < endRow)
        {
            const int rows = store.StartBlock(int(std::min<uint64_t>(endRow - rowsDelivered, kBlockRows)));
            for (int k = 0; k < rows; ++k)
            {
                CColor* to = store.BlockRow(k);
                const uint64_t first = (rowsDelivered + uint64_t(k)) * width - windowStart;
                const uint64_t held = std::min<uint64_t>(width, window.size() > first ? window.size() - first : 0);
                for (uint64_t column = 0; column < held; ++column)
                    to[column] = palette[window[size_t(first + column)]];
                std::fill(to + held, to + width, palette[0]);
            }
            store.FinishBlock();
            rowsDelivered += uint64_t(rows);
        }
        const uint64_t done = std::min<uint64_t>(rowsDelivered * width - windowStart, window.size());
        window.erase(window.begin(), window.begin() + ptrdiff_t(done));
        windowStart = rowsDelivered * width;
    }

    void Put(const uint8_t* values, uint64_t count)
    {
        if (at < total)
        {
            const size_t fits = size_t(std::min(count, total - at));
            const size_t from = size_t(at - windowStart);
            if (window.size() < from + fits)
                window.resize(from + fits);
            std::copy_n(values, fits, window.begin() + ptrdiff_t(from));
        }
        at += count;
        x += count;
    }

    // The rest of the row is index 0: a row that ends early. Where the row has no pixel yet, the end
    // of a line is all of it, an empty row (as ImageMagick reads it: Pillow would leave the file
    // short); a row that runs have filled to its end, or past it, is ended already.
    void EndLine()
    {
        if (at % width != 0)
            at = (at / width + 1) * width;
        else if (x == 0)
            at += width;
        x = 0;
    }

    // count pixels of one index, or of two taking turns; a run stops at its row's end.
    void Run(uint8_t count, uint8_t value)
    {
        const uint64_t fits = x < width ? std::min<uint64_t>(count, width - x) : 0;
        uint8_t values[255];
        for (uint64_t k = 0; k < fits; ++k)
            values[k] = !fourBits ? value : k % 2 == 0 ? uint8_t(value >> 4) : uint8_t(value & 0x0F);
        Put(values, fits);
    }

    // count indices as they are, two a byte in RLE4, padded to a whole number of 16-bit words. The
    // run goes on past its row's end, into the next.
    void Literal(uint8_t count)
    {
        const int bytes = fourBits ? (count + 1) / 2 : count;
        uint8_t data[256];
        Take(data, bytes + bytes % 2);
        uint8_t values[255];
        for (int k = 0; k < count; ++k)
            values[k] = !fourBits ? data[k] : k % 2 == 0 ? uint8_t(data[k / 2] >> 4) : uint8_t(data[k / 2] & 0x0F);
        Put(values, count);
    }

    FileHandle* file;
    uint64_t width;
    uint64_t height;
    uint64_t total;
    bool fourBits;
    const std::vector<CColor>& palette;
    CRowStore& store;
    // The indices of the rows not yet in the row store, from windowStart on, as far as runs reached.
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    uint64_t rowsDelivered = 0;
    uint64_t at = 0;    // the next pixel's place, over the rows in the file's order
    uint64_t x = 0;     // its column, as the runs count it since the line began: a literal run takes it
                        // past the row
    uint64_t taken = 0; // bytes of data read
};

} // namespace

void ReadRunLength(FileHandle* file, uint32_t width, uint32_t height, bool fourBits, const std::vector<CColor>& palette,
                   CRowStore& store)
{
    CRunLength(file, width, height, fourBits, palette, store).Decode();
}
