// SPDX-License-Identifier: Zlib
// PNG through libpng: every colour type and depth read into 8-bit colour with alpha, interlaced
// or not; and 8-bit RGBA written row by row. libpng's failures come back here by longjmp, so that
// the program ends from this code with its line; its warnings say nothing. Of the chunks beside
// the image, only the transparency is read: text, profiles and the rest are passed over unkept.
#include "codecs/Readers.h"

#include "base/Exit.h"
#include "base/Failure.h"
#include "image/RowStore.h"
#include "io/FileBuffer.h"
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

namespace {

// libpng's memory, and zlib's through it, for reading and writing. libpng says that memory ran out
// as it says that a file is wrong, by its error: a failure here sets the flag that the memory
// pointer points to, so that the line says which it was.
png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr)
        *static_cast<bool*>(png_get_mem_ptr(png)) = true;
    return block;
}

void Release(png_structp, png_voidp block) { std::free(block); }

// Where a read stands, for libpng's callbacks and for the way back from a failure.
struct Reading
{
    FileHandle* file;
    bool ended = false;       // the file ended before libpng had its bytes
    bool outOfMemory = false; // an allocation of libpng's, or of zlib's through it, failed
};

void ReadBytes(png_structp png, png_bytep data, size_t size)
{
    Reading* reading = static_cast<Reading*>(png_get_io_ptr(png));
    if (ReadUpTo(reading->file, data, size) < size)
    {
        reading->ended = true;
        png_error(png, "the file ends");
    }
}

void ReadFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void Warned(png_structp, png_const_charp) {}

// The one ancillary chunk that the pixels need: the transparency of a palette, grey or colour.
const png_byte kKeptChunks[] = {'t', 'R', 'N', 'S', '\0'};

// The most a chunk that libpng keeps may hold: a palette's transparency is at most 256 bytes and a
// chunk passed over is never held, so a chunk longer than this is a bomb, and the file is refused.
// libpng's default lets each of 1000 kept chunks take 8 MB.
constexpr png_alloc_size_t kChunkBytesMax = 64 * 1024;
constexpr png_uint_32 kChunksKeptMax = 8;

// libpng keeps every text chunk it meets by default, inflated: a small file of zTXt chunks costs
// gigabytes. Every chunk but the critical ones and the transparency is passed over unread.
void KeepOnlyWhatPixelsNeed(png_structp png)
{
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kKeptChunks, 1);
    png_set_chunk_malloc_max(png, kChunkBytesMax);
    png_set_chunk_cache_max(png, kChunksKeptMax);
}

} // namespace

Image LoadPng(FileHandle* file, const LoadLimits& limits)
{
    Reading reading{file};
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reading, ReadFailed, Warned,
                                               &reading.outOfMemory, Allocate, Release);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr)
        ReaderError("PNG", "Out of memory", file);
    // The rows go to the row store, which follows the pixels read; an interlaced image's seven
    // passes, each a smaller image of its own, go there pass by pass. (Everything that a
    // failure's longjmp leaves behind is made before it can come.)
    std::optional<CRowStore> store;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        if (reading.ended)
            gFile.Error("Error while reading file", file);
        ReaderError("PNG", reading.outOfMemory ? "Out of memory" : "Wrong format", file);
    }
    png_set_read_fn(png, &reading, ReadBytes);
    KeepOnlyWhatPixelsNeed(png);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (TooLarge(width, height, limits))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        ReaderError("PNG", "Wrong size", file);
    }
    // Every kind into blue, green, red and alpha bytes: a CColor's. Palettes, grey and the
    // transparency chunk are expanded; 16-bit channels keep their high byte.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    // libpng puts each pass's pixels in their places in a whole row of the image, leaving the
    // others as they are: once the image is made, a pass's rows are read straight into it.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    try
    {
        RowOrder order;
        order.interlaced = interlaced;
        store.emplace(int(width), int(height), order, CRowStore::kMakeImageOnceEnoughRead, limits.bytes);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
            {
                // libpng is called for every row of every pass, and passes over those that the
                // pass has none of.
                if (interlaced && (!PNG_ROW_IN_INTERLACE_PASS(y, pass) || PNG_PASS_COLS(width, pass) == 0))
                {
                    png_read_row(png, nullptr, nullptr);
                    continue;
                }
                store->StartBlock(1);
                png_read_row(png, reinterpret_cast<png_bytep>(store->BlockRow(0)), nullptr);
                store->FinishBlock();
            }
    }
    catch (const std::bad_alloc&)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        ReaderError("PNG", "Out of memory", file);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return Image(store->TakeImage(), int(width), int(height));
}
namespace {

// Writing: libpng calls back into the file service, which checks every write. A failure of it goes
// back to SavePng by libpng's way back, and on from there: within a RecoverableScope it is a
// Failure, which must not pass through libpng's own frames.
struct Writing
{
    FileHandle* file;
    bool outOfMemory = false; // an allocation of libpng's, or of zlib's through it, failed
    Error failure;            // of the file service, within a RecoverableScope
};

void WriteBytes(png_structp png, png_bytep data, size_t size)
{
    Writing* writing = static_cast<Writing*>(png_get_io_ptr(png));
    for (size_t done = 0; done < size;)
    {
        const int piece = int(std::min<size_t>(size - done, size_t(1) << 30));
        const Error error = gFile.TryWrite(writing->file, data + done, piece);
        if (error)
        {
            writing->failure = error;
            png_longjmp(png, 1);
        }
        done += size_t(piece);
    }
}

void Flush(png_structp) {}

void WriteFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The header and the rows, with libpng's way back from a failure here: false where one came,
// which writing says. (setjmp stands alone in an if, as the language asks; and no object with a
// destructor lives here, as none may across a longjmp.)
bool WriteRows(png_structp png, png_infop info, const Image& image, std::vector<png_byte>& row, Writing& writing)
{
    const int width = image.width, height = image.height;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &writing, WriteBytes, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
    {
        const CColor* from = image.pixels.get() + size_t(y) * size_t(width);
        for (size_t x = 0; x < size_t(width); ++x)
        {
            row[4 * x] = from[x].r;
            row[4 * x + 1] = from[x].g;
            row[4 * x + 2] = from[x].b;
            row[4 * x + 3] = from[x].a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

// What failed in a write that libpng gave up.
Error WriteFailure(const Writing& writing)
{
    if (writing.failure)
        return writing.failure;
    return MakeError(writing.outOfMemory ? ErrorKind::kMemory : ErrorKind::kWrite, "", writing.file->path,
                     writing.outOfMemory ? "Out of memory" : "Error while writing file");
}

} // namespace

void CCodecs::SavePng(const char* path, const Image& image)
{
    if (const Error error = TrySavePng(path, image))
        Fail(error);
}

Error CCodecs::TrySavePng(const char* path, const Image& image)
{
    const int width = image.width, height = image.height;
    if (width == 0 || height == 0)
        return MakeError(ErrorKind::kSize, "", path, "A PNG cannot hold an empty picture");
    std::vector<png_byte> row;
    FileHandle* file = nullptr;
    Writing writing{nullptr, false, Error()};
    png_structp png = nullptr;
    png_infop info = nullptr;
    Error error = Recover("", path, [&] {
        row.resize(size_t(width) * 4);
        file = gFile.Open(path, "wb");
        writing.file = file;
        png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &writing, WriteFailed, Warned, &writing.outOfMemory,
                                        Allocate, Release);
        info = png == nullptr ? nullptr : png_create_info_struct(png);
        if (info == nullptr)
            throw std::bad_alloc();
    });
    // Everything that a failure's longjmp leaves behind is made before it can come.
    if (!error && !WriteRows(png, info, image, row, writing))
        error = WriteFailure(writing);
    if (png != nullptr)
        png_destroy_write_struct(&png, &info);
    if (file == nullptr)
        return error;
    if (error)
    {
        // The temporary file goes, and the old file stays as it was.
        error.closing = AbandonFile(file).line;
        return error;
    }
    return gFile.TryClose(file);
}
