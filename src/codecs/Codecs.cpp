// SPDX-License-Identifier: Zlib
// An image file of any kind that the decoders read, told by its first bytes.
#include <zorv/CCodecs.h>

#include "base/ByteOrder.h"
#include "base/Exit.h"
#include "base/Failure.h"
#include "codecs/Readers.h"
#include "io/FileBuffer.h"
#include <zorv/CTga.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

CCodecs gCodecs;

namespace {

const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
const uint8_t kBmpSignature[] = {'B', 'M'};

template <size_t N> bool Starts(const uint8_t* bytes, int count, const uint8_t (&signature)[N])
{
    return count >= int(N) && std::memcmp(bytes, signature, N) == 0;
}

// The kind of a file by its first bytes, which its lines name. None of the signatures can begin a
// TGA file, whose second byte is 0 or 1.
const char* KindOf(const uint8_t* first, int count)
{
    if (Starts(first, count, kPngSignature))
        return "PNG";
    if (Starts(first, count, kJpegSignature))
        return "JPEG";
    if (Starts(first, count, kBmpSignature))
        return "BMP";
    return "TGA";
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
    // A TGA's header is 18 bytes, its width and height at 12 and 14.
    uint8_t first[18];
    const int count = gFile.Peek(file, first, int(sizeof first));
    const char* kind = KindOf(first, count);
    const LoadLimits& limits = options.limits;
    Image loaded;
    // Only a JPEG is decoded smaller than it is stored.
    Scaling decoded = {0, 0, 8, 0, 0};
    const Error error = Recover(kind, file->path, [&] {
        if (std::strcmp(kind, "PNG") == 0)
            loaded = LoadPng(file, limits);
        else if (std::strcmp(kind, "JPEG") == 0)
            loaded = LoadJpeg(file, limits, options.coverWidth, options.coverHeight, &decoded);
        else if (std::strcmp(kind, "BMP") == 0)
            loaded = LoadBmp(file, limits);
        else
        {
            // A size larger than the limits is refused from the header alone, as the others are.
            if (count == int(sizeof first) && TooLarge(ReadLittle16(first + 12), ReadLittle16(first + 14), limits))
                ReaderError("TGA", "Wrong size", file);
            if (const Error tga = gTga.TryLoad(file, &loaded, limits))
                throw Failure{tga};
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
