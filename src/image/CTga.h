// SPDX-License-Identifier: Zlib
/// @file
/// Truevision TGA images: a reader for colour-mapped, true-colour and grey images, raw or
/// run-length encoded, into top-down arrays of CColor; and a writer of 32-bit true colour.
/// Example: edit_tga.cpp loads an image, draws into it and saves it in both forms.
#pragma once

#include <zorv/CColor.h>
#include <zorv/CFile.h>
#include <zorv/Error.h>
#include <zorv/Image.h>

#include <cstddef>
#include <cstdint>

/// The numbers of the TGA format that a program meets, by name: the image types of a header that
/// LoadHeader reads, and the largest size.
namespace tga {
/// imageType of a colour-mapped image (with kRunLengthBit clear).
constexpr uint8_t kColorMapped = 1;
/// imageType of a true-colour image (with kRunLengthBit clear).
constexpr uint8_t kTrueColor = 2;
/// imageType of a grey image (with kRunLengthBit clear).
constexpr uint8_t kGrey = 3;
/// The imageType bit of run-length encoded pixel data.
constexpr uint8_t kRunLengthBit = 0x08;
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
/// "TGA <path> : Wrong size" for an image that a TGA header cannot describe. Each call has a
/// recoverable twin, Try..., which returns that failure as an Error instead, with its line, and
/// leaves no file open, no memory held and, for a save, the old file as it was.
///
/// Threads: loads may run on many threads at once, of different files or of one, and so may saves
/// of different files; two saves of one file at once each put a whole file in its place (CFile).
class CTga
{
  public:
    /// Reads the TGA file at path, in UTF-8, of up to 65535 x 65535 pixels. It takes image types 1,
    /// 2 and 3 and their run-length encoded twins 9, 10 and 11, with any origin corner. A pixel has
    /// 8, 16, 24 or 32 bits; a colour map entry 15, 16, 24 or 32.
    ///
    /// Memory follows the bytes read, not what the header claims: a short file that claims a huge
    /// image fails with its line before it costs more than four times its size.
    /// @return a new array of width x height colours, row-major, top row first, which the caller
    ///         owns and releases with delete[]; an empty one for an image of no pixels.
    CColor* Load(const char* path, int* width, int* height);
    /// Reads a TGA image as the other Load does, from an open file from its position on: a handle
    /// of CFile::Open with "rb", which stays open for the caller to close. A failure closes it.
    CColor* Load(FileHandle* file, int* width, int* height);
    /// Reads and tests the header of the TGA file at path as Load does, and nothing after it.
    void LoadHeader(const char* path, TgaHeader* header);

    /// Load's recoverable twin, within the limits given: *image is the image, or as it was after
    /// a failure. A file of memory (CFile::OpenMemory) or a reader of the caller's
    /// (CFile::OpenReader) reads through the other TryLoad.
    Error TryLoad(const char* path, Image* image, const LoadLimits& limits = LoadLimits());
    /// The other Load's recoverable twin: the file stays open, after a failure too.
    Error TryLoad(FileHandle* file, Image* image, const LoadLimits& limits = LoadLimits());
    /// LoadHeader's recoverable twin.
    Error TryLoadHeader(const char* path, TgaHeader* header);

    /// Writes width x height pixels, row-major, top row first, as a 32-bit TGA file with 8 alpha
    /// bits, its rows from the bottom up, which loads back as the same image, alpha included.
    ///
    /// Each size is 0 to 65535: any other ends the program with "TGA <path> : Wrong size" before
    /// a file is made. A file at path is replaced by an atomic rename once the new one is whole
    /// (CFile::Open), so a save that fails leaves it as it was.
    void Save(const char* path, int width, int height, const CColor* pixels, TgaEncoding encoding);
    /// Save's recoverable twin: after a failure the file at path is as it was.
    Error TrySave(const char* path, int width, int height, const CColor* pixels, TgaEncoding encoding);
};

/// The TGA service.
extern CTga gTga;
