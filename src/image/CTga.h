// SPDX-License-Identifier: Zlib
/// @file
/// Truevision TGA images: a reader for colour-mapped, true-colour and grey images, raw or
/// run-length encoded, into top-down arrays of CColor; and a writer of 32-bit true colour.
///
/// @code
/// #include <zorv/CTga.h>
///
/// int width, height;
/// CColor* pixels = gTga.Load("picture.tga", &width, &height); // ends the program on a bad file
/// pixels[0] = CColor(255, 0, 0);                              // the top-left pixel, opaque red
/// gTga.Save("edited.tga", width, height, pixels, kTgaRunLength);
/// delete[] pixels;                                            // the caller owns the array
/// @endcode
#pragma once

#include <zorv/CColor.h>
#include <zorv/CFile.h>

#include <cstddef>
#include <cstdint>

/// The numbers of the TGA format, by name.
namespace tga {
/// imageType of a colour-mapped image (with kRunLengthBit clear).
constexpr uint8_t kColorMapped = 1;
/// imageType of a true-colour image (with kRunLengthBit clear).
constexpr uint8_t kTrueColor = 2;
/// imageType of a grey image (with kRunLengthBit clear).
constexpr uint8_t kGrey = 3;
/// The imageType bit of run-length encoded pixel data.
constexpr uint8_t kRunLengthBit = 0x08;

/// The descriptor's alpha bits per pixel.
constexpr uint8_t kAlphaBitsMask = 0x0F;
/// The descriptor bit of rows whose pixels run right to left.
constexpr uint8_t kRightToLeftBit = 0x10;
/// The descriptor bit of rows that run top to bottom (clear: bottom to top).
constexpr uint8_t kTopToBottomBit = 0x20;
/// The descriptor bits that must be clear.
constexpr uint8_t kReservedBits = 0xC0;

/// The bit of a run-length packet header that makes it a run packet (one pixel for all).
constexpr uint8_t kRunPacketBit = 0x80;
/// The bits of a run-length packet header that hold its pixel count less one.
constexpr uint8_t kPacketCountMask = 0x7F;
/// The most pixels a run-length packet stands for.
constexpr int kMaxPacketPixels = 128;

/// The pixel depth that CTga::Save writes.
constexpr uint8_t kSavedDepth = 32;
/// The alpha bits per pixel that CTga::Save writes.
constexpr uint8_t kSavedAlphaBits = 8;

/// The largest width or height that the header holds.
constexpr uint16_t kMaxSize = 65535;
} // namespace tga

/// The 18-byte header of a TGA file as the reader keeps it: the fields as in the file, and the
/// descriptor byte as its three parts.
struct TgaHeader
{
    uint8_t idLength;        ///< The bytes of the image ID after the header.
    uint8_t colorMapType;    ///< 1 when the file carries a colour map, 0 when not.
    uint8_t imageType;       ///< tga::kColorMapped, kTrueColor or kGrey, plus kRunLengthBit.
    uint16_t colorMapStart;  ///< The pixel index that the first colour map entry stands for.
    uint16_t colorMapLength; ///< The colour map's entries.
    uint8_t colorMapDepth;   ///< Bits per colour map entry: 15, 16, 24 or 32.
    uint16_t xOrigin;        ///< Where a screen would put the image; not used.
    uint16_t yOrigin;        ///< Where a screen would put the image; not used.
    uint16_t width;          ///< Pixels per row.
    uint16_t height;         ///< Rows.
    uint8_t pixelDepth;      ///< Bits per pixel: 8, 16, 24 or 32.
    uint8_t alphaBits;       ///< The descriptor's alpha bits: 0, 1 or 8; tested, not used.
    int32_t rightToLeft;     ///< 1 when the pixels of a row run right to left, else 0.
    int32_t bottomUp;        ///< 1 when the rows run bottom to top, else 0.
};

/// Which form CTga::Save writes.
enum TgaEncoding : bool
{
    kTgaUncompressed = false, ///< Image type 2: every pixel's four bytes.
    kTgaRunLength = true,     ///< Image type 10: each row in run-length packets.
};

/// The TGA service: use the one global instance, gTga. It keeps no state between calls.
///
/// Every failure ends the program with one line on standard output and status 1: the file
/// service's lines (CFile), or "TGA <path> : Wrong format" for a file that breaks the format's
/// rules, "TGA <path> : Out of memory" for an image larger than memory holds, and
/// "TGA <path> : Wrong size" for a picture that a TGA header cannot describe.
class CTga
{
  public:
    /// Reads the TGA file at path: types 1, 2, 3 and their run-length forms 9, 10, 11; 8, 16,
    /// 24 or 32 bits per pixel; any origin corner.
    ///
    /// Memory follows what the file delivers, not what its header claims: a short file that
    /// claims a huge image fails with its line having cost little.
    /// @param path the file, in UTF-8.
    /// @param width receives the image's width.
    /// @param height receives the image's height.
    /// @return a new array of width x height colours, row-major, top row first. The caller owns it
    ///         and releases it with delete[]. A picture of no pixels gives an empty array.
    CColor* Load(const char* path, int* width, int* height);
    /// Reads a TGA image as Load does, from a file that is open already, from its position on; it
    /// stays open for the caller to close, but where a failure closes it and ends the program.
    /// @param file a handle of CFile::Open, opened with "rb".
    /// @param width receives the image's width.
    /// @param height receives the image's height.
    /// @return a new array of width x height colours, top row first; the caller owns it (delete[]).
    CColor* Load(FileHandle* file, int* width, int* height);
    /// Reads and tests the header of the TGA file at path, as Load does, and nothing after it.
    /// @param path the file, in UTF-8.
    /// @param header receives the header.
    void LoadHeader(const char* path, TgaHeader* header);

    /// Writes a picture as a 32-bit TGA file with 8 alpha bits, its rows from the bottom up.
    ///
    /// The file loads back through Load as the same picture, alpha included. An existing file at
    /// path is replaced only once the new one is whole (CFile::Open), so a save that fails leaves
    /// it as it was.
    /// @param path the file, in UTF-8.
    /// @param width the picture's width, 0 to 65535; any other ends the program with
    ///              "TGA <path> : Wrong size" before a file is made.
    /// @param height the picture's height, 0 to 65535, likewise.
    /// @param pixels width x height colours, row-major, top row first; only read.
    /// @param encoding uncompressed (image type 2) or run-length encoded (image type 10).
    void Save(const char* path, int width, int height, const CColor* pixels, TgaEncoding encoding);

  private:
    struct Packets;
    void ReadHeader(FileHandle* file, TgaHeader* header);
    CColor* ReadColorMap(FileHandle* file, const TgaHeader* header);
    CColor* ReadPixels(FileHandle* file, const TgaHeader* header, const CColor* colorMap);
    template <typename Decode>
    void ReadRle(FileHandle* file, Packets* packets, CColor* out, size_t count, Decode decode);
    [[noreturn]] void Error(const char* message, FileHandle* file);
    [[noreturn]] void Error(const char* message, const char* path);
    void PrintLine(const char* message, const char* path);

    void WriteHeader(FileHandle* file, int width, int height, TgaEncoding encoding);
    void WritePixels(FileHandle* file, int width, int height, const CColor* pixels, TgaEncoding encoding);
    void WriteRawRows(FileRun& file, int width, int height, const CColor* pixels);
    void WriteRleRow(FileRun& file, const CColor* row, int count);
    void WritePixel(FileRun& file, CColor color);
};

/// The TGA service.
extern CTga gTga;
