// SPDX-License-Identifier: Zlib
// An image file of any kind that the decoders read, told by its first bytes.
#include <zorv/CCodecs.h>

#include "base/ByteOrder.h"
#include "base/Exit.h"
#include "base/Failure.h"
#include "codecs/Readers.h"
#include "io/FileBuffer.h"
#include <zorv/CTga.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

CCodecs gCodecs;

namespace {

// The decoder of a kind, or none where Zorv does not read it.
enum class Decoder
{
    kTga,
    kPng,
    kJpeg,
    kBmp,
    kWebp,
    kGif,
    kHeif,
    kNone,
};

// Whether this build has the optional readers (src/codecs/CMakeLists.txt says).
constexpr bool kReadsWebp = ZORV_READS_WEBP;
constexpr bool kReadsGif = ZORV_READS_GIF;
constexpr bool kReadsHeif = ZORV_READS_HEIF;

// A kind of file: the name that its lines give, its decoder, and where the build left that out,
// the library it was made without.
struct Kind
{
    const char* name;
    Decoder decoder;
    const char* without;
};

template <size_t N> bool Starts(const uint8_t* bytes, int count, const uint8_t (&signature)[N], int at = 0)
{
    return count >= at + int(N) && std::memcmp(bytes + at, signature, N) == 0;
}

bool Starts(const uint8_t* bytes, int count, const char* text, int at = 0)
{
    const int length = int(std::strlen(text));
    return count >= at + length && std::memcmp(bytes + at, text, size_t(length)) == 0;
}

// HEIF's kind by the brands of its ftyp box, the first box of the file: HEIC for HEVC, AVIF for
// AV1, by the major brand or else the first compatible one that names a codec; HEIF for a file of
// HEIF's own brands that name none; null for another file of the ISO base media format (a video,
// say).
const char* HeifKindOf(const uint8_t* first, int count)
{
    if (!Starts(first, count, "ftyp", 4))
        return nullptr;
    const int box = int(std::min<uint64_t>(ReadBig(first, 4), uint64_t(count)));
    static const char* const kHevc[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    static const char* const kAv1[] = {"avif", "avis"};
    static const char* const kHeif[] = {"mif1", "msf1", "miaf"};
    bool heif = false;
    // The major brand at 8, the compatible ones from 16 on.
    for (int at = 8; at + 4 <= box; at += at == 8 ? 8 : 4)
    {
        for (const char* brand : kHevc)
            if (Starts(first, count, brand, at))
                return "HEIC";
        for (const char* brand : kAv1)
            if (Starts(first, count, brand, at))
                return "AVIF";
        for (const char* brand : kHeif)
            heif = heif || Starts(first, count, brand, at);
    }
    return heif ? "HEIF" : nullptr;
}

// The kind of a file by its first bytes, which its lines name. None of the signatures can begin a
// TGA file, whose second byte is 0 or 1, or whose third (its image type) is not 0, which the
// signatures that begin with two zeros have there.
Kind KindOf(const uint8_t* first, int count)
{
    const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    const uint8_t kJpegXl[] = {0xFF, 0x0A};
    const uint8_t kJpegXlBox[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, '\n'};
    const uint8_t kJpeg2000[] = {0xFF, 0x4F, 0xFF, 0x51};
    const uint8_t kJpeg2000Box[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
    const uint8_t kTiffLittle[] = {'I', 'I', 42, 0};
    const uint8_t kTiffBig[] = {'M', 'M', 0, 42};
    const uint8_t kBigTiffLittle[] = {'I', 'I', 43, 0};
    const uint8_t kBigTiffBig[] = {'M', 'M', 0, 43};
    if (Starts(first, count, kPng))
        return {"PNG", Decoder::kPng, nullptr};
    if (Starts(first, count, kJpeg))
        return {"JPEG", Decoder::kJpeg, nullptr};
    if (Starts(first, count, "BM"))
        return {"BMP", Decoder::kBmp, nullptr};
    if (Starts(first, count, "RIFF") && Starts(first, count, "WEBP", 8))
        return {"WebP", kReadsWebp ? Decoder::kWebp : Decoder::kNone, kReadsWebp ? nullptr : "libwebp"};
    if (Starts(first, count, "GIF87a") || Starts(first, count, "GIF89a"))
        return {"GIF", kReadsGif ? Decoder::kGif : Decoder::kNone, kReadsGif ? nullptr : "giflib"};
    if (const char* heif = HeifKindOf(first, count))
        return {heif, kReadsHeif ? Decoder::kHeif : Decoder::kNone, kReadsHeif ? nullptr : "libheif"};
    // Kinds that no build reads, named so that their line says what the file is.
    if (Starts(first, count, kTiffLittle) || Starts(first, count, kTiffBig) || Starts(first, count, kBigTiffLittle) ||
        Starts(first, count, kBigTiffBig))
        return {"TIFF", Decoder::kNone, nullptr};
    if (Starts(first, count, "8BPS"))
        return {"PSD", Decoder::kNone, nullptr};
    if (Starts(first, count, kJpegXl) || Starts(first, count, kJpegXlBox))
        return {"JPEG XL", Decoder::kNone, nullptr};
    if (Starts(first, count, kJpeg2000) || Starts(first, count, kJpeg2000Box))
        return {"JPEG 2000", Decoder::kNone, nullptr};
    if (Starts(first, count, "qoif"))
        return {"QOI", Decoder::kNone, nullptr};
    return {"TGA", Decoder::kTga, nullptr};
}

// What a kind that is not read says: which library this build lacks, or that no build reads it.
std::string NotRead(const Kind& kind)
{
    if (kind.without == nullptr)
        return "Not a kind that Zorv reads";
    return std::string("Not read by this build (made without ") + kind.without + ")";
}

} // namespace

Image CCodecs::Load(const char* path, const LoadOptions& options)
{
    Image image;
    if (const Error error = TryLoad(path, &image, options))
        Fail(error);
    return image;
}

Error CCodecs::TryLoad(const char* path, Image* image, const LoadOptions& options)
{
    FileHandle* file = nullptr;
    if (const Error error = gFile.TryOpen(path, "rb", &file))
        return error;
    Error error = TryLoad(file, image, options);
    if (error)
    {
        error.closing = AbandonFile(file).line;
        return error;
    }
    return gFile.TryClose(file);
}

Error CCodecs::TryLoadMemory(const void* data, size_t size, const char* name, Image* image, const LoadOptions& options)
{
    FileHandle* file = nullptr;
    if (const Error error = gFile.TryOpenMemory(data, size, name, &file))
        return error;
    Error error = TryLoad(file, image, options);
    const Error closing = gFile.TryClose(file);
    return error ? error : closing;
}

Error CCodecs::TryLoad(FileHandle* file, Image* image, const LoadOptions& options)
{
    // The libraries' callbacks read without a failure of the file service: a file opened for
    // writing is refused before any of them runs.
    if (RecordOf(file)->writing)
        return MakeError(ErrorKind::kRead, "", file->path, "Error while reading file", EBADF);
    // A TGA's header is 18 bytes, its width and height at 12 and 14; a HEIF file's ftyp box, whose
    // brands tell HEIC from AVIF, is some 30.
    uint8_t first[64];
    const int count = gFile.Peek(file, first, int(sizeof first));
    const Kind kind = KindOf(first, count);
    const LoadLimits& limits = options.limits;
    Image loaded;
    // Only a JPEG is decoded smaller than it is stored.
    Scaling decoded = {0, 0, 8, 0, 0};
    const Error error = Recover(kind.name, file->path, [&] {
        switch (kind.decoder)
        {
        case Decoder::kPng:
            loaded = LoadPng(file, limits);
            break;
        case Decoder::kJpeg:
            loaded = LoadJpeg(file, limits, options.coverWidth, options.coverHeight, &decoded);
            break;
        case Decoder::kBmp:
            loaded = LoadBmp(file, limits);
            break;
        case Decoder::kWebp:
#if ZORV_READS_WEBP
            loaded = LoadWebp(file, limits);
#endif
            break;
        case Decoder::kGif:
#if ZORV_READS_GIF
            loaded = LoadGif(file, limits);
#endif
            break;
        case Decoder::kHeif:
#if ZORV_READS_HEIF
            loaded = LoadHeif(file, limits, kind.name);
#endif
            break;
        case Decoder::kNone:
            ReaderError(kind.name, NotRead(kind).c_str(), file);
        case Decoder::kTga:
            // A size larger than the limits is refused from the header alone, as the others are.
            if (count >= 18 && TooLarge(ReadLittle16(first + 12), ReadLittle16(first + 14), limits))
                ReaderError("TGA", "Wrong size", file);
            if (const Error tga = gTga.TryLoad(file, &loaded, limits))
                throw Failure{tga};
            break;
        }
    });
    if (error)
        return error;
    if (decoded.width == 0)
        decoded = {loaded.width, loaded.height, 8, 0, 0};
    if (options.scaling != nullptr)
        *options.scaling = decoded;
    *image = std::move(loaded);
    return Error();
}
