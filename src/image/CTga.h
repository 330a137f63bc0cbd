// Truevision TGA images: a reader for colour-mapped, true-colour and grey images, raw or
// run-length encoded, into top-down arrays of CColor; and a writer of 32-bit true colour.
#pragma once

#include "display/CColor.h"
#include "io/CFile.h"

#include <cstddef>
#include <cstdint>

// The numbers of the format, by name.
namespace tga {
// imageType, with kRunLengthBit clear.
constexpr uint8_t kColorMapped = 1;
constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrey = 3;
constexpr uint8_t kRunLengthBit = 0x08;

// descriptor
constexpr uint8_t kAlphaBitsMask = 0x0F;
constexpr uint8_t kRightToLeftBit = 0x10;
constexpr uint8_t kTopToBottomBit = 0x20;
constexpr uint8_t kReservedBits = 0xC0;

// Run-length packet header: the kind bit, and the pixel count less one.
constexpr uint8_t kRunPacketBit = 0x80;
constexpr uint8_t kPacketCountMask = 0x7F;
constexpr int kMaxPacketPixels = 128;

// What the writer stores: 32-bit pixels with 8 alpha bits.
constexpr uint8_t kSavedDepth = 32;
constexpr uint8_t kSavedAlphaBits = 8;

constexpr uint16_t kMaxSize = 65535;
} // namespace tga

// The header as the reader keeps it; the descriptor byte is kept as its three parts.
struct TgaHeader
{
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapStart;
    uint16_t colorMapLength;
    uint8_t colorMapDepth;
    uint16_t xOrigin;
    uint16_t yOrigin;
    uint16_t width;
    uint16_t height;
    uint8_t pixelDepth;
    uint8_t alphaBits;
    int32_t rightToLeft;
    int32_t bottomUp;
};

// Which form Save writes.
enum TgaEncoding : bool
{
    kTgaUncompressed = false,
    kTgaRunLength = true,
};

class CTga
{
  public:
    // Reads the image at path into a new array of width x height colours, top row first; the
    // caller owns it (delete[]). A file the reader does not accept ends the process.
    CColor* Load(const char* path, int* width, int* height);
    void ReadHeader(FileHandle* file, TgaHeader* header);
    // The colour map of a colour-mapped image (the caller owns it), else null after skipping it.
    CColor* ReadColorMap(FileHandle* file, const TgaHeader* header);
    CColor* ReadPixels(FileHandle* file, const TgaHeader* header, const CColor* colorMap);
    // Prints "TGA <path> : <message>", closes the file and ends the process.
    [[noreturn]] void Error(const char* message, FileHandle* file);
    // The same for a file that is not open.
    [[noreturn]] void Error(const char* message, const char* path);

    // Writes width x height pixels, top row first, as a 32-bit TGA file, uncompressed or
    // run-length encoded. A save that fails part-way leaves the file at path as it was.
    void Save(const char* path, int width, int height, const CColor* pixels, TgaEncoding encoding);
    void WriteHeader(FileHandle* file, int width, int height, TgaEncoding encoding);
    void WritePixels(FileHandle* file, int width, int height, const CColor* pixels, TgaEncoding encoding);
    // The packets of one row; none cross into another row.
    void WriteRleRow(FileHandle* file, const CColor* row, int count);
    void WritePixel(FileHandle* file, CColor color)
    {
        gFile.WriteU8(file, color.b);
        gFile.WriteU8(file, color.g);
        gFile.WriteU8(file, color.r);
        gFile.WriteU8(file, color.a);
    }

  private:
    // Where the run-length decoder stands in the stream of packets.
    struct Packets;
    // Delivers the next count pixels of run-length encoded data, decoded, reading packets as
    // needed: a run packet's pixel is decoded once and filled into its run.
    template <typename Decode>
    void ReadRle(FileHandle* file, Packets* packets, CColor* out, size_t count, Decode decode);
    void PrintLine(const char* message, const char* path);
};

extern CTga gTga;
