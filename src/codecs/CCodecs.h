// SPDX-License-Identifier: Zlib
/// @file
/// Image files beside TGA: PNG, JPEG and BMP, and WebP, GIF, HEIC and AVIF where the build has
/// libwebp, giflib and libheif, told apart by their first bytes, and TGA otherwise (TGA has no
/// signature); and PNG saves. Zorv::codecs (pkg-config zorv-codecs), on libpng and libjpeg-turbo.
/// Example: viewer.cpp shows images of every kind and goes on past bad files.
#pragma once

#include <zorv/CFile.h>
#include <zorv/Error.h>
#include <zorv/Image.h>

#include <cstddef>
#include <cstdint>

/// How an image is to be loaded: within limits, and perhaps smaller than it is stored.
struct LoadOptions
{
    /// The limits of this load (Image.h).
    LoadLimits limits;
    /// An image that is to be fitted to coverWidth x coverHeight (Fit) may be decoded smaller than
    /// it is stored, as long as it still covers that size, upright: a JPEG at the smallest of
    /// libjpeg's scales (n / 8) that does. 0 x 0 for the whole size.
    int coverWidth = 0;
    int coverHeight = 0; ///< See coverWidth.
    /// Where given, set to how the image was decoded, for Fit.
    Scaling* scaling = nullptr;
};

/// The image files service: use the one global instance, gCodecs.
///
/// A file its decoder refuses ends the program with "<kind> <path> : Wrong format" (the kind PNG,
/// JPEG, BMP, WebP, GIF, HEIC, AVIF, HEIF or TGA), one larger than the limits with "... : Wrong size",
/// one larger than memory with "... : Out of memory", and a file that ends early with the file
/// service's line. A kind that is known by its signature but not read says so: "TIFF <path> :
/// Not a kind that Zorv reads" (TIFF, PSD, JPEG XL, JPEG 2000, QOI), "GIF <path> : Not read by
/// this build (made without giflib)". These are ErrorKind::kFormat. Each call has a recoverable
/// twin, Try..., which returns that Error instead and leaves no file open, no memory held and,
/// for a save, the old file as it was.
///
/// Every decoder reads its kind as Pillow does (HEIC and AVIF as libheif's heif-convert does),
/// with the EXIF orientation of a JPEG or a WebP applied, and the first frame of an animation.
/// Memory follows the bytes read: a short file that claims a huge image fails before it costs
/// much more than its size, and a WebP, GIF, HEIC or AVIF that claims more than 1024 pixels a
/// byte of its file, past its first 16 million, fails with "Wrong size".
///
/// Threads: loads may run on many threads at once, of different files or of one, from paths,
/// memory (the same bytes too) or readers, each on a handle of its own; so may saves of different
/// files. Two saves of one file at once each put a whole file in its place (CFile). LimitPixels
/// may be set while loads run: each load reads it once, as it reads its header.
class CCodecs
{
  public:
    /// Reads the image file at path, in UTF-8.
    Image Load(const char* path, const LoadOptions& options = LoadOptions());
    /// Load's recoverable twin: *image is the image, or as it was after a failure.
    Error TryLoad(const char* path, Image* image, const LoadOptions& options = LoadOptions());
    /// TryLoad from an open file, from its position on: memory (CFile::OpenMemory), a reader of
    /// the caller's (CFile::OpenReader) or a file on disk. The file stays open.
    Error TryLoad(FileHandle* file, Image* image, const LoadOptions& options = LoadOptions());
    /// TryLoad from size bytes at data, with the name that a failure's line gives them.
    Error TryLoadMemory(const void* data, size_t size, const char* name, Image* image,
                        const LoadOptions& options = LoadOptions());

    /// Writes the image as an 8-bit RGBA PNG, row by row, through the file service; an image of no
    /// pixels fails with "<path> : A PNG cannot hold an empty picture".
    void SavePng(const char* path, const Image& image);
    /// SavePng's recoverable twin.
    Error TrySavePng(const char* path, const Image& image);

    /// The most pixels that an image of these decoders may have where a load sets no limit of its
    /// own, from a TGA's 65535 x 65535 down: more fails with "<kind> <path> : Wrong size" before
    /// the pixels take memory. Set it before any load.
    void LimitPixels(uint64_t pixels);
};

/// The image files service.
extern CCodecs gCodecs;
