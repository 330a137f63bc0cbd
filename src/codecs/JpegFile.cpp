// SPDX-License-Identifier: Zlib
// JPEG through libjpeg-turbo, baseline and progressive, grey, colour and CMYK, with the EXIF
// orientation applied so that a photo stands as it was taken. The library's failures and the warnings
// that would cost more than the file's bytes come back here by longjmp, so that the program ends from
// this code with its line.
#include "codecs/Orientation.h"
#include "codecs/Readers.h"

#include "image/RowStore.h"

#include <jpeglib.h>

#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The decompressor's source, its error handler, its count of the scans' work and the way back from
// a failure, together.
struct Reading
{
    jpeg_source_mgr source;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf back;
    FileHandle* file;
    bool ended;
    bool tooLarge;
    uint64_t fed = 0;          // bytes handed to the library: those read, and those in the buffer
    int scan = 0;              // the scan whose blocks scanBlocks counts
    uint64_t scanBlocks = 0;   // blocks that the scan passes over
    uint64_t blocksPassed = 0; // by the scans before it
    // The first EXIF block (APP1), the bytes after its length: at most 65533 of them.
    std::vector<uint8_t> exif;
    bool sawExif;
    JOCTET bytes[4096];
};

Reading* ReadingOf(j_decompress_ptr jpeg) { return static_cast<Reading*>(jpeg->client_data); }

void Start(j_decompress_ptr) {}

boolean Fill(j_decompress_ptr jpeg)
{
    Reading* reading = ReadingOf(jpeg);
    const size_t count = ReadUpTo(reading->file, reading->bytes, sizeof reading->bytes);
    if (count == 0)
    {
        // A file that ends before its image does is refused, as a truncated TGA is.
        reading->ended = true;
        std::longjmp(reading->back, 1);
    }
    reading->source.next_input_byte = reading->bytes;
    reading->source.bytes_in_buffer = count;
    reading->fed += count;
    return TRUE;
}

void Skip(j_decompress_ptr jpeg, long count)
{
    jpeg_source_mgr& source = ReadingOf(jpeg)->source;
    while (count > long(source.bytes_in_buffer))
    {
        count -= long(source.bytes_in_buffer);
        Fill(jpeg);
    }
    if (count > 0)
    {
        source.next_input_byte += count;
        source.bytes_in_buffer -= size_t(count);
    }
}

void End(j_decompress_ptr) {}

void Failed(j_common_ptr jpeg) { std::longjmp(ReadingOf(reinterpret_cast<j_decompress_ptr>(jpeg))->back, 1); }

// A warning says that the data is short or wrong (a bad code, a bogus progression, a scan that ends
// before its blocks do): the library would fill what is missing with zeros and go on, so that a few
// hundred bytes claim gigabytes of image. Each is a refusal, but for those whose work stays bound to
// the bytes read. A header's version and its colour transform leave the data as it is. Bytes before
// a marker are passed over one by one. In an image with restart markers, one that is missing, out of
// order or found early (stray bytes, an EXIF block amid the data) makes the library leave the
// intervals that lost their data grey and take up again at a later marker: those intervals are
// passes over blocks like any other, which CountWork bounds. Levels 0 and up are traces, never shown.
void Warned(j_common_ptr common, int level)
{
    if (level >= 0)
        return;
    switch (common->err->msg_code)
    {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_MUST_RESYNC:
        return;
    case JWRN_HIT_MARKER:
        if (reinterpret_cast<j_decompress_ptr>(common)->restart_interval != 0)
            return;
        break;
    default:
        break;
    }
    Failed(common);
}

// Each scan passes over all the blocks of its components, whatever its bytes: a progressive file
// that repeats a scan of a few bytes 500 times would take a minute a megabyte. So the scans may pass
// over at most 64 blocks for each byte read, past the first 65536 (a 2048 x 2048 grey image's). A
// baseline image with Huffman codes takes at least 2 bits a block: 4 blocks a byte. The progressive
// scripts of libjpeg, Pillow and ImageMagick take at most 32 for an image of one colour, and a photo
// with cjpeg's most scans (100) 16. At most 500 scans, as TurboJPEG's TJFLAG_LIMITSCANS allows.
constexpr uint64_t kFreeBlocks = uint64_t(1) << 16;
constexpr uint64_t kBlocksPerByte = 64;
constexpr int kMostScans = 500;

// The blocks that the scan now read passes over: its one component's, or its MCUs'.
uint64_t BlocksOfScan(const jpeg_decompress_struct& jpeg)
{
    if (jpeg.comps_in_scan == 1)
        return uint64_t(jpeg.cur_comp_info[0]->width_in_blocks) * jpeg.cur_comp_info[0]->height_in_blocks;
    return uint64_t(jpeg.MCUs_per_row) * jpeg.MCU_rows_in_scan * unsigned(jpeg.blocks_in_MCU);
}

// The progress monitor, which the library calls before each row of blocks that a scan decodes: the
// work is counted as it goes, the scans before the one now read and that one's rows done.
void CountWork(j_common_ptr common)
{
    const j_decompress_ptr jpeg = reinterpret_cast<j_decompress_ptr>(common);
    Reading* reading = ReadingOf(jpeg);
    if (jpeg->input_scan_number > kMostScans)
        Failed(common);
    if (jpeg->input_scan_number != reading->scan)
    {
        reading->blocksPassed += reading->scanBlocks;
        reading->scan = jpeg->input_scan_number;
        reading->scanBlocks = BlocksOfScan(*jpeg);
    }
    const uint64_t passed =
        reading->blocksPassed + reading->scanBlocks * jpeg->input_iMCU_row / std::max(jpeg->total_iMCU_rows, 1u);
    const uint64_t read = reading->fed - reading->source.bytes_in_buffer;
    if (passed > kFreeBlocks + kBlocksPerByte * read)
        Failed(common);
}

// Bytes of a marker's segment, from the source as the library's own marker readers take them.
JOCTET NextByte(j_decompress_ptr jpeg)
{
    jpeg_source_mgr* source = jpeg->src;
    if (source->bytes_in_buffer == 0)
        source->fill_input_buffer(jpeg);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP1: the first that holds EXIF is kept, every other passed over unkept, so that a file of
// thousands of them costs what one does. (jpeg_save_markers would keep them all.)
boolean ReadApp1(j_decompress_ptr jpeg)
{
    Reading* reading = ReadingOf(jpeg);
    const unsigned high = NextByte(jpeg);
    const unsigned length = high << 8 | NextByte(jpeg);
    if (length < 2)
    {
        jpeg->err->msg_code = JERR_BAD_LENGTH;
        Failed(reinterpret_cast<j_common_ptr>(jpeg));
    }
    size_t remaining = length - 2;
    const JOCTET kExif[] = {'E', 'x', 'i', 'f', 0};
    if (!reading->sawExif)
    {
        std::vector<uint8_t>& exif = reading->exif;
        exif.clear();
        for (; remaining > 0 && exif.size() < sizeof kExif; --remaining)
            exif.push_back(NextByte(jpeg));
        if (exif.size() == sizeof kExif && std::memcmp(exif.data(), kExif, sizeof kExif) == 0)
        {
            reading->sawExif = true;
            for (; remaining > 0; --remaining)
                exif.push_back(NextByte(jpeg));
        }
        else
            exif.clear();
    }
    jpeg->src->skip_input_data(jpeg, long(remaining));
    return TRUE;
}

// Pillow's colour of a CMYK pixel. The values come as Adobe's programs write them, inverted (255
// is no ink), and Pillow takes every CMYK JPEG so, whether or not it says it is Adobe's: each of
// red, green and blue is what the black leaves, less the ink's share of it, rounded as Pillow
// rounds a product over 255.
uint8_t Uninked(unsigned invertedInk, unsigned left)
{
    const unsigned product = (255 - invertedInk) * left + 128;
    return uint8_t(left - (((product >> 8) + product) >> 8));
}

// A row of CMYK pixels (YCCK ones come out of the library as CMYK) made colours where it lies.
void CmykToColors(CColor* row, int width)
{
    for (int x = 0; x < width; ++x)
    {
        uint8_t cmyk[4];
        std::memcpy(cmyk, &row[x], 4);
        row[x] = CColor(Uninked(cmyk[0], cmyk[3]), Uninked(cmyk[1], cmyk[3]), Uninked(cmyk[2], cmyk[3]));
    }
}

// What a CMYK or YCCK image is asked for in: CMYK, which the library gives four bytes a pixel,
// made colours row by row. Every other image: blue, green, red and alpha bytes, a CColor's,
// grey spread over the three.
bool AskColors(j_decompress_ptr jpeg)
{
    const bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
    jpeg->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    return cmyk;
}

// The smallest of the decoder's scales, n / 8, at which the image still covers width x height
// once turned upright: the discrete cosine transform itself leaves out what it would not need.
void ScaleToCover(j_decompress_ptr jpeg, int width, int height)
{
    if (width == 0 || height == 0)
        return;
    if (ExifOrientation(ReadingOf(jpeg)->exif) >= 5)
        std::swap(width, height);
    jpeg->scale_denom = 8;
    for (jpeg->scale_num = 1; jpeg->scale_num < 8; ++jpeg->scale_num)
    {
        jpeg_calc_output_dimensions(jpeg);
        if (jpeg->output_width >= JDIMENSION(width) && jpeg->output_height >= JDIMENSION(height))
            return;
    }
}

// How the decoder's scale left the image, once turned upright: where a stored side is reversed,
// the part of a pixel that its rounded-up size adds comes first.
Scaling ScalingOf(const jpeg_decompress_struct& jpeg, int orientation)
{
    const int eighths = int(jpeg.scale_num * 8 / jpeg.scale_denom);
    const int addedAcross = int(jpeg.output_width * 8 - jpeg.image_width * unsigned(eighths));
    const int addedDown = int(jpeg.output_height * 8 - jpeg.image_height * unsigned(eighths));
    const int width = int(jpeg.image_width), height = int(jpeg.image_height);
    // Which stored side each upright one is, and whether it runs the other way.
    const bool swapped = orientation >= 5;
    const bool acrossReversed = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    const bool downReversed = orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
    return {swapped ? height : width, swapped ? width : height, eighths,
            acrossReversed ? (swapped ? addedDown : addedAcross) : 0,
            downReversed ? (swapped ? addedAcross : addedDown) : 0};
}

} // namespace

Image LoadJpeg(FileHandle* file, const LoadLimits& limits, int coverWidth, int coverHeight, Scaling* scaling)
{
    jpeg_decompress_struct jpeg;
    Reading reading;
    reading.file = file;
    reading.ended = false;
    reading.tooLarge = false;
    reading.sawExif = false;
    // Room for the largest segment, so that keeping one allocates nothing inside the library.
    reading.exif.reserve(0xFFFF);
    // The rows go to the row store, which follows the pixels read and turns them upright as
    // they come. (Everything that a failure's longjmp leaves behind is made before it can come.)
    std::optional<CRowStore> store;
    volatile bool outOfMemory = false;
    jpeg.err = jpeg_std_error(&reading.errors);
    reading.errors.error_exit = Failed;
    reading.errors.emit_message = Warned;
    jpeg.client_data = &reading;
    if (setjmp(reading.back))
    {
        jpeg_destroy_decompress(&jpeg);
        if (reading.ended)
            gFile.Error("Error while reading file", file);
        const bool memory = outOfMemory || reading.errors.msg_code == JERR_OUT_OF_MEMORY ||
                            reading.errors.msg_code == JERR_NO_BACKING_STORE;
        ReaderError("JPEG", reading.tooLarge ? "Wrong size" : memory ? "Out of memory" : "Wrong format", file);
    }
    jpeg_create_decompress(&jpeg);
    // A progressive image is held whole, in coefficients, before its first row comes out: up to
    // 1 GiB of them, a photo of some 180 million pixels, or the load's limit of bytes. More ends
    // with "Out of memory".
    const uint64_t coefficients =
        limits.bytes != 0 && limits.bytes < (uint64_t(1) << 30) ? limits.bytes : uint64_t(1) << 30;
    jpeg.mem->max_memory_to_use = long(coefficients);
    jpeg.src = &reading.source;
    reading.source.init_source = Start;
    reading.source.fill_input_buffer = Fill;
    reading.source.skip_input_data = Skip;
    reading.source.resync_to_restart = jpeg_resync_to_restart;
    reading.source.term_source = End;
    reading.source.bytes_in_buffer = 0;
    reading.source.next_input_byte = nullptr;
    reading.progress.progress_monitor = CountWork;
    jpeg.progress = &reading.progress;
    jpeg_set_marker_processor(&jpeg, JPEG_APP0 + 1, ReadApp1);
    jpeg_read_header(&jpeg, TRUE);
    reading.tooLarge = TooLarge(jpeg.image_width, jpeg.image_height, limits);
    if (reading.tooLarge)
        Failed(reinterpret_cast<j_common_ptr>(&jpeg));
    const bool cmyk = AskColors(&jpeg);
    ScaleToCover(&jpeg, coverWidth, coverHeight);
    jpeg_start_decompress(&jpeg);
    const int width = int(jpeg.output_width), height = int(jpeg.output_height);
    const int orientation = ExifOrientation(reading.exif);
    *scaling = ScalingOf(jpeg, orientation);
    // Blocks of the decoder's rows: a photo turned on its side goes into place a block of columns
    // at a time.
    constexpr int kBlockRows = 16;
    try
    {
        store.emplace(width, height, UprightOrder(orientation), CRowStore::kMakeImageOnceEnoughRead, limits.bytes);
    }
    catch (const std::bad_alloc&)
    {
        outOfMemory = true;
    }
    if (outOfMemory)
        Failed(reinterpret_cast<j_common_ptr>(&jpeg));
    while (jpeg.output_scanline < jpeg.output_height)
    {
        int rows = 0;
        try
        {
            rows = store->StartBlock(kBlockRows);
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
        if (outOfMemory)
            Failed(reinterpret_cast<j_common_ptr>(&jpeg));
        JSAMPROW block[kBlockRows];
        for (int k = 0; k < rows; ++k)
            block[k] = reinterpret_cast<JSAMPROW>(store->BlockRow(k));
        // The decoder gives as many rows at a time as its last step holds, up to those asked.
        for (int done = 0; done < rows;)
            done += int(jpeg_read_scanlines(&jpeg, block + done, JDIMENSION(rows - done)));
        for (int k = 0; cmyk && k < rows; ++k)
            CmykToColors(store->BlockRow(k), width);
        try
        {
            store->FinishBlock();
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
        if (outOfMemory)
            Failed(reinterpret_cast<j_common_ptr>(&jpeg));
    }
    // The rows are all there: what follows them in the file (markers up to the end) is not needed.
    jpeg_destroy_decompress(&jpeg);
    Image image(store->TakeImage(), store->ImageWidth(), store->ImageHeight());
    return image;
}
