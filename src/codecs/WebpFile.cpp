// SPDX-License-Identifier: Zlib
// WebP through libwebp, lossy or lossless, with alpha or not, still or animated: the first frame
// on its canvas, transparent black where the frame does not cover it, as libwebp's animation
// decoder (and so Pillow) shows it; turned upright as its EXIF chunk says, as a JPEG is.
//
// libwebp's demuxer takes the file where it lies: its bytes are read into memory until the first
// frame (and the EXIF chunk, where the file says it has one) is all there, and no further, so that
// a long animation costs what its first frame does.
#include "codecs/Orientation.h"
#include "codecs/Readers.h"

#include "image/RowStore.h"
#include "io/FileBuffer.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct DeleteDemuxer
{
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DeleteDemuxer>;

struct Free
{
    void operator()(uint8_t* block) const { std::free(block); }
};

// Where the demuxer stands on the bytes held so far.
struct Parsed
{
    Demuxer demuxer;
    WebPDemuxState state;
};

Parsed Parse(const CHeldBytes& bytes)
{
    WebPData data = {bytes.Data(), bytes.Size()};
    Parsed parsed{nullptr, WEBP_DEMUX_PARSING_HEADER};
    parsed.demuxer.reset(WebPDemuxPartial(&data, &parsed.state));
    return parsed;
}

// Whether the bytes parsed hold all that the reader takes: the first frame whole, and the EXIF
// chunk where the header says there is one, or the whole file.
bool HoldsWhatIsRead(const Parsed& parsed)
{
    if (parsed.state == WEBP_DEMUX_DONE)
        return true;
    if (parsed.demuxer == nullptr || parsed.state != WEBP_DEMUX_PARSED_HEADER)
        return false;
    WebPIterator frame;
    if (!WebPDemuxGetFrame(parsed.demuxer.get(), 1, &frame))
        return false;
    const bool complete = frame.complete != 0;
    WebPDemuxReleaseIterator(&frame);
    if (!complete)
        return false;
    if ((WebPDemuxGetI(parsed.demuxer.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) == 0)
        return true;
    WebPChunkIterator exif;
    const bool found = WebPDemuxGetChunk(parsed.demuxer.get(), "EXIF", 1, &exif) != 0;
    WebPDemuxReleaseChunkIterator(&exif);
    return found;
}

// The orientation in the EXIF chunk: its TIFF structure, after "Exif\0\0" where a writer put that
// first (Pillow does), as a JPEG's APP1 segment holds it.
int OrientationOf(WebPDemuxer* demuxer)
{
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demuxer, "EXIF", 1, &chunk))
        return 1;
    const uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    const uint8_t* from = chunk.chunk.bytes;
    const size_t size = chunk.chunk.size;
    const size_t header = size < sizeof kHeader || std::memcmp(from, kHeader, sizeof kHeader) != 0 ? sizeof kHeader : 0;
    std::vector<uint8_t> exif(header + size);
    std::memcpy(exif.data(), kHeader, header);
    if (size > 0)
        std::memcpy(exif.data() + header, from, size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return ExifOrientation(exif);
}

} // namespace

Image LoadWebp(FileHandle* file, const LoadLimits& limits)
{
    // Reads as large as what is held, so that the bytes are parsed a few times in all.
    CHeldBytes bytes(file);
    Parsed parsed;
    do
    {
        bytes.ReadMore(std::max<size_t>(bytes.Size(), size_t(64) << 10));
        parsed = Parse(bytes);
        if (parsed.state == WEBP_DEMUX_PARSE_ERROR || (parsed.state == WEBP_DEMUX_DONE && parsed.demuxer == nullptr))
            ReaderError("WebP", "Wrong format", file);
        if (HoldsWhatIsRead(parsed))
            break;
        if (bytes.Ended())
        {
            // The file ends before its first frame does, as a truncated TGA is refused; where
            // only an EXIF chunk was still to come, the frame is read upright as it is stored.
            if (parsed.state == WEBP_DEMUX_PARSED_HEADER)
            {
                WebPIterator frame;
                const bool complete = WebPDemuxGetFrame(parsed.demuxer.get(), 1, &frame) && frame.complete;
                WebPDemuxReleaseIterator(&frame);
                if (complete)
                    break;
            }
            gFile.Error("Error while reading file", file);
        }
    } while (true);
    WebPDemuxer* demuxer = parsed.demuxer.get();
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer, 1, &frame))
        ReaderError("WebP", "Wrong format", file);
    const WebPData fragment = frame.fragment;
    const int frameX = frame.x_offset, frameY = frame.y_offset, frameWidth = frame.width, frameHeight = frame.height;
    WebPDemuxReleaseIterator(&frame);
    const uint32_t width = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
    const uint64_t pixels = uint64_t(width) * height;
    if (TooLarge(width, height, limits) || MoreThanBytesHold(pixels, bytes.Size()))
        ReaderError("WebP", "Wrong size", file);
    // The canvas that libwebp decodes into, and the image beside it.
    if (BeyondByteLimit(pixels, 2 * sizeof(CColor), limits))
        ReaderError("WebP", "Out of memory", file);
    const int orientation = OrientationOf(demuxer);

    // The frame is decoded into its place on a canvas of transparent black, blue, green, red and
    // alpha bytes as a CColor's. Its pages take memory as libwebp writes them: a frame that fails
    // part-way has cost the rows it made.
    std::unique_ptr<uint8_t, Free> canvas(static_cast<uint8_t*>(std::calloc(size_t(pixels), sizeof(CColor))));
    if (canvas == nullptr && pixels != 0)
        ReaderError("WebP", "Out of memory", file);
    const size_t stride = size_t(width) * sizeof(CColor);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        ReaderError("WebP", "Wrong format", file);
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = canvas.get() + size_t(frameY) * stride + size_t(frameX) * sizeof(CColor);
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = frameHeight == 0 ? 0 : stride * size_t(frameHeight - 1) + size_t(frameWidth) * 4;
    const VP8StatusCode status = WebPDecode(fragment.bytes, fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    parsed.demuxer.reset();
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        ReaderError("WebP", "Out of memory", file);
    if (status != VP8_STATUS_OK)
        ReaderError("WebP", "Wrong format", file);

    // Into the image through the row store, which turns it upright.
    CRowStore store(int(width), int(height), UprightOrder(orientation), CRowStore::kMakeImageNow, limits.bytes);
    constexpr int kBlockRows = 16;
    for (uint32_t y = 0; y < height;)
    {
        const int rows = store.StartBlock(kBlockRows);
        for (int k = 0; k < rows; ++k)
            std::memcpy(static_cast<void*>(store.BlockRow(k)), canvas.get() + (y + uint32_t(k)) * stride, stride);
        store.FinishBlock();
        y += uint32_t(rows);
    }
    canvas.reset();
    return Image(store.TakeImage(), store.ImageWidth(), store.ImageHeight());
}
