// SPDX-License-Identifier: Zlib
// HEIC (HEVC) and AVIF (AV1) through libheif, and HEIF files of other codecs that it decodes: the
// primary image, in 8-bit colour with its alpha,
// as libheif decodes it, with the transformations that the file gives it (its irot, imir and clap
// boxes) carried out by libheif. An EXIF orientation inside the file is not applied: HEIF says the
// boxes alone turn the image, and a camera that writes both writes the same turn twice.
//
// libheif parses a file where it lies, and finds the image's data where its boxes point: the file
// is read whole into memory first. Damaged data that the codec would conceal is refused, as a
// damaged JPEG is (libheif's strict decoding).
#include "codecs/Readers.h"

#include "base/ByteOrder.h"
#include "codecs/HeifFrames.h"
#include "image/RowStore.h"
#include "io/FileBuffer.h"

#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct FreeContext
{
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct ReleaseHandle
{
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ReleaseImage
{
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct FreeOptions
{
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// libheif loads its decoders once, for every load on any thread, and keeps them to the end.
void StartLibheif()
{
    static std::once_flag started;
    std::call_once(started, [] { heif_init(nullptr); });
}

// Whether libheif has the decoder of that name for the format.
bool HasDecoder(heif_compression_format format, const char* name)
{
    const heif_decoder_descriptor* decoders[16];
    const int count = heif_get_decoder_descriptors(format, decoders, 16);
    for (int k = 0; k < count; ++k)
        if (std::strcmp(heif_decoder_descriptor_get_id_name(decoders[k]), name) == 0)
            return true;
    return false;
}

// Whether the file ends inside one of its top-level boxes (each a 32-bit size, or 1 and a 64-bit
// one after the type, or 0 for the rest of the file): libheif takes a box cut short for one that
// is missing.
bool CutShort(const CHeldBytes& bytes)
{
    const uint8_t* data = bytes.Data();
    const uint64_t size = bytes.Size();
    for (uint64_t at = 0; at < size;)
    {
        if (size - at < 8)
            return true;
        uint64_t box = ReadBig(data + at, 4);
        if (box == 1)
        {
            if (size - at < 16)
                return true;
            box = ReadBig(data + at + 8, 8);
        }
        else if (box == 0)
            return false;
        if (box < 8 || box > size - at)
            return box >= 8;
        at += box;
    }
    return false;
}

// The line of a failure of libheif's: the file service's where the file ends before the boxes or
// the data they point to, "Wrong size" past libheif's limits, "Out of memory", and "Wrong format"
// for the rest.
[[noreturn]] void Failed(const heif_error& error, const CHeldBytes& bytes, const char* kind, FileHandle* file)
{
    if (error.subcode == heif_suberror_End_of_data || CutShort(bytes))
        gFile.Error("Error while reading file", file);
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        ReaderError(kind, "Wrong size", file);
    if (error.code == heif_error_Memory_allocation_error)
        ReaderError(kind, "Out of memory", file);
    ReaderError(kind, "Wrong format", file);
}

} // namespace

Image LoadHeif(FileHandle* file, const LoadLimits& limits, const char* kind)
{
    StartLibheif();
    // A HEIF file of another codec is left to libheif, which refuses what it cannot decode.
    const bool av1 = std::strcmp(kind, "AVIF") == 0, hevc = std::strcmp(kind, "HEIC") == 0;
    if ((av1 || hevc) && !heif_have_decoder_for_format(av1 ? heif_compression_AV1 : heif_compression_HEVC))
        ReaderError(kind,
                    av1 ? "Not read here (libheif has no AV1 decoder)" : "Not read here (libheif has no HEVC decoder)",
                    file);
    CHeldBytes bytes(file);
    bytes.ReadAll();
    std::unique_ptr<heif_context, FreeContext> context(heif_context_alloc());
    if (context == nullptr)
        ReaderError(kind, "Out of memory", file);
    // A side as long as a TGA's, past which TooLarge refuses it with the other decoders' line.
    heif_context_set_maximum_image_size_limit(context.get(), 65535);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.Data(), bytes.Size(), nullptr);
    if (error.code != heif_error_Ok)
        Failed(error, bytes, kind, file);
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    std::unique_ptr<heif_image_handle, ReleaseHandle> handle(primary);
    if (error.code != heif_error_Ok)
        Failed(error, bytes, kind, file);
    const int width = heif_image_handle_get_width(primary), height = heif_image_handle_get_height(primary);
    if (width <= 0 || height <= 0)
        ReaderError(kind, "Wrong format", file);
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (TooLarge(uint64_t(width), uint64_t(height), limits) || MoreThanBytesHold(pixels, bytes.Size()))
        ReaderError(kind, "Wrong size", file);
    // The coded image (its ispe box, before clap crops it and irot turns it) bounds the frames
    // that its streams may declare.
    const int ispeWidth = heif_image_handle_get_ispe_width(primary),
              ispeHeight = heif_image_handle_get_ispe_height(primary);
    const int codedWidth = ispeWidth > 0 && ispeHeight > 0 ? ispeWidth : width;
    const int codedHeight = ispeWidth > 0 && ispeHeight > 0 ? ispeHeight : height;
    if (TooLarge(uint64_t(codedWidth), uint64_t(codedHeight), limits) ||
        MoreThanBytesHold(uint64_t(codedWidth) * uint64_t(codedHeight), bytes.Size()))
        ReaderError(kind, "Wrong size", file);
    switch (CheckHeifFrames(bytes.Data(), bytes.Size(), uint64_t(codedWidth), uint64_t(codedHeight)))
    {
    case HeifFrames::kWithin:
        break;
    case HeifFrames::kTooLarge:
        ReaderError(kind, "Wrong size", file);
    case HeifFrames::kUnreadable:
        if (CutShort(bytes))
            gFile.Error("Error while reading file", file);
        ReaderError(kind, "Wrong format", file);
    }
    // libheif's colour, and the image made of it.
    if (BeyondByteLimit(pixels, 2 * sizeof(CColor), limits))
        ReaderError(kind, "Out of memory", file);

    std::unique_ptr<heif_decoding_options, FreeOptions> options(heif_decoding_options_alloc());
    if (options == nullptr)
        ReaderError(kind, "Out of memory", file);
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1;
    // AV1 by libaom where libheif has it: dav1d, which it would choose first, prints its complaints
    // about damaged data on standard error. Both decode AV1 to the same pixels, as the standard
    // asks of every decoder.
    if (av1 && HasDecoder(heif_compression_AV1, "aom"))
        options->decoder_id = "aom";
    heif_image* decoded = nullptr;
    error = heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get());
    std::unique_ptr<heif_image, ReleaseImage> image(decoded);
    if (error.code != heif_error_Ok)
        Failed(error, bytes, kind, file);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (plane == nullptr || heif_image_get_width(decoded, heif_channel_interleaved) != width ||
        heif_image_get_height(decoded, heif_channel_interleaved) != height)
        ReaderError(kind, "Wrong format", file);
    handle.reset();
    context.reset();

    // Red, green, blue and alpha bytes into CColors, row by row.
    CRowStore store(width, height, RowOrder(), CRowStore::kMakeImageNow, limits.bytes);
    constexpr int kBlockRows = 16;
    for (int y = 0; y < height;)
    {
        const int rows = store.StartBlock(kBlockRows);
        for (int k = 0; k < rows; ++k)
        {
            const uint8_t* from = plane + size_t(y + k) * size_t(stride);
            CColor* to = store.BlockRow(k);
            for (int x = 0; x < width; ++x, from += 4)
                to[x] = CColor(from[0], from[1], from[2], from[3]);
        }
        store.FinishBlock();
        y += rows;
    }
    image.reset();
    return Image(store.TakeImage(), width, height);
}
