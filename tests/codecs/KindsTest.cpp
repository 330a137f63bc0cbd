// SPDX-License-Identifier: Zlib
// WebP, GIF, HEIC and AVIF through CCodecs' recoverable loads, from a file, from memory and from a
// reader of the caller's that gives its bytes in small pieces: the same pixels from each, the same
// line for a file cut short, limits of the load's own, a program that goes on after each failure,
// and the fatal twin's line. The pictures are made here with the libraries' own encoders. Kinds
// that are recognised but not read, and those the build leaves out, say so from memory too.
#include "TestSupport.h"

#include <zorv/CCodecs.h>

#if ZORV_READS_WEBP
#include <webp/encode.h>
#endif
#if ZORV_READS_GIF
#include <gif_lib.h>
#endif
#if ZORV_READS_HEIF
#include <libheif/heif.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 13, kHeight = 7;

// A picture of kWidth x kHeight, red, green, blue and alpha bytes: of every alpha, or (few) of the
// 16 colours of a GIF's table, the first of them transparent.
std::vector<uint8_t> Picture(bool few)
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
            const int index = (x * 3 + y * 5) % 16;
            p[0] = uint8_t(few ? index * 16 : x * 19 + y);
            p[1] = uint8_t(few ? 255 - index * 16 : y * 37);
            p[2] = uint8_t(few ? index * 7 : x * y * 3);
            p[3] = uint8_t(few ? (index == 0 ? 0 : 255) : (x + y) * 20);
        }
    return rgba;
}

// The image's pixels as red, green, blue and alpha bytes.
std::vector<uint8_t> Rgba(const Image& image)
{
    std::vector<uint8_t> rgba;
    for (size_t k = 0; k < size_t(image.width) * size_t(image.height); ++k)
    {
        const CColor& c = image.pixels[k];
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
    return rgba;
}

// A picture of a kind, made by its library's encoder, and whether it holds the picture exactly.
struct Made
{
    const char* kind;
    Bytes bytes;
    bool exact;
};

#if ZORV_READS_WEBP
Made Webp()
{
    const std::vector<uint8_t> rgba = Picture(false);
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, &out);
    Made made{"WebP", Bytes(out, out + size), true};
    WebPFree(out);
    return made;
}
#endif

#if ZORV_READS_GIF
int Gather(GifFileType* gif, const GifByteType* bytes, int count)
{
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// A GIF of the 16-colour picture, index 0 transparent.
Made Gif()
{
    const std::vector<uint8_t> rgba = Picture(true);
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Gather, &error);
    GifColorType colors[16];
    for (int k = 0; k < 16; ++k)
        colors[k] = GifColorType{uint8_t(k * 16), uint8_t(255 - k * 16), uint8_t(k * 7)};
    ColorMapObject* map = GifMakeMapObject(16, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, 0};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    for (int y = 0; y < kHeight; ++y)
    {
        GifPixelType row[kWidth];
        for (int x = 0; x < kWidth; ++x)
            row[x] = GifPixelType((x * 3 + y * 5) % 16);
        EGifPutLine(gif, row, kWidth);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return Made{"GIF", out, true};
}
#endif

#if ZORV_READS_HEIF
heif_error Keep(heif_context*, const void* data, size_t size, void* user)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    static_cast<Bytes*>(user)->assign(bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

Made Heif(bool av1)
{
    const std::vector<uint8_t> rgba = Picture(false);
    heif_image* image = nullptr;
    heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), &rgba[size_t(y) * kWidth * 4], kWidth * 4);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    Bytes out;
    heif_writer writer{1, Keep};
    heif_context_write(context, &writer, &out);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
    return Made{av1 ? "AVIF" : "HEIC", out, false};
}
#endif

// The kinds this build reads, each made.
std::vector<Made> Kinds()
{
    std::vector<Made> kinds;
#if ZORV_READS_WEBP
    kinds.push_back(Webp());
#endif
#if ZORV_READS_GIF
    kinds.push_back(Gif());
#endif
#if ZORV_READS_HEIF
    heif_init(nullptr);
    kinds.push_back(Heif(false));
    kinds.push_back(Heif(true));
#endif
    return kinds;
}

// A reader of the caller's that gives the bytes in pieces of 1 to 7, as a network might.
struct Pieces
{
    const Bytes* bytes;
    size_t at;
};

size_t GivePieces(void* user, void* buffer, size_t size)
{
    Pieces* pieces = static_cast<Pieces*>(user);
    const size_t piece = std::min({size, pieces->bytes->size() - pieces->at, 1 + pieces->at % 7});
    std::memcpy(buffer, pieces->bytes->data() + pieces->at, piece);
    pieces->at += piece;
    return piece;
}

// What a load gives: its image's pixels and size, or its line.
struct Tried
{
    Error error;
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
};

Tried Took(const Error& error, const Image& image) { return Tried{error, Rgba(image), image.width, image.height}; }

Tried FromFile(const std::string& path, const LoadOptions& options = LoadOptions())
{
    Image image;
    const Error error = gCodecs.TryLoad(path.c_str(), &image, options);
    return Took(error, image);
}

Tried FromMemory(const Bytes& bytes, const char* name, const LoadOptions& options = LoadOptions())
{
    Image image;
    const Error error = gCodecs.TryLoadMemory(bytes.data(), bytes.size(), name, &image, options);
    return Took(error, image);
}

Tried FromReader(const Bytes& bytes, const char* name, const LoadOptions& options = LoadOptions())
{
    Pieces pieces{&bytes, 0};
    FileHandle* file = nullptr;
    EXPECT_FALSE(gFile.TryOpenReader(ReadCallbacks{GivePieces, &pieces}, name, &file));
    Image image;
    const Error error = gCodecs.TryLoad(file, &image, options);
    EXPECT_FALSE(gFile.TryClose(file));
    return Took(error, image);
}

TEST(Kinds, TheSamePixelsFromAFileMemoryAndAReader)
{
    for (const Made& made : Kinds())
    {
        SCOPED_TRACE(made.kind);
        const std::string path = WriteScratch(std::string("picture-") + made.kind, made.bytes);
        const Tried file = FromFile(path), memory = FromMemory(made.bytes, "memory"),
                    reader = FromReader(made.bytes, "reader");
        for (const Tried* tried : {&file, &memory, &reader})
        {
            EXPECT_FALSE(tried->error) << tried->error.line;
            EXPECT_EQ(tried->width, kWidth);
            EXPECT_EQ(tried->height, kHeight);
            EXPECT_EQ(tried->rgba, file.rgba);
        }
        if (made.exact)
        {
            EXPECT_EQ(file.rgba, Picture(std::strcmp(made.kind, "GIF") == 0));
        }
    }
}

TEST(Kinds, AFileCutShortGivesTheSameLineFromEach)
{
    for (const Made& made : Kinds())
    {
        SCOPED_TRACE(made.kind);
        const Bytes cut(made.bytes.begin(), made.bytes.begin() + std::ptrdiff_t(made.bytes.size() * 3 / 4));
        const std::string path = WriteScratch(std::string("cut-") + made.kind, cut);
        const Tried file = FromFile(path), memory = FromMemory(cut, "cut"), reader = FromReader(cut, "cut");
        EXPECT_EQ(file.error.line, path + " : Error while reading file");
        EXPECT_EQ(file.error.kind, ErrorKind::kRead);
        EXPECT_EQ(memory.error.line, "cut : Error while reading file");
        EXPECT_EQ(reader.error.line, "cut : Error while reading file");
        EXPECT_EQ(memory.width, 0);
    }
}

TEST(Kinds, LimitsOfTheLoadsOwnAndThenTheNextLoad)
{
    for (const Made& made : Kinds())
    {
        SCOPED_TRACE(made.kind);
        const std::string kind = made.kind;
        LoadOptions fewPixels;
        fewPixels.limits.pixels = uint64_t(kWidth) * kHeight - 1;
        LoadOptions fewBytes;
        fewBytes.limits.bytes = uint64_t(kWidth) * kHeight * 4;
        for (const auto& read : {FromMemory, FromReader})
        {
            const Tried size = read(made.bytes, "limited", fewPixels);
            EXPECT_EQ(size.error.line, kind + " limited : Wrong size");
            EXPECT_EQ(size.error.kind, ErrorKind::kSize);
            const Tried memory = read(made.bytes, "limited", fewBytes);
            EXPECT_EQ(memory.error.line, kind + " limited : Out of memory");
            EXPECT_EQ(memory.error.kind, ErrorKind::kMemory);
            // Each failure leaves nothing behind: the next load reads.
            const Tried next = read(made.bytes, "next", LoadOptions());
            EXPECT_FALSE(next.error) << next.error.line;
            EXPECT_EQ(next.width, kWidth);
        }
    }
}

TEST(KindsDeathTest, TheFatalLoadPrintsTheLine)
{
    for (const Made& made : Kinds())
    {
        SCOPED_TRACE(made.kind);
        // The signature and the first bytes of the header, then nothing of what they say.
        Bytes damaged(made.bytes.begin(), made.bytes.begin() + 40);
        damaged.resize(made.bytes.size(), 0xA5);
        const std::string path = WriteScratch(std::string("damaged-") + made.kind, damaged);
        const Tried tried = FromFile(path);
        ASSERT_TRUE(tried.error);
        EXPECT_FATAL(gCodecs.Load(path.c_str()), tried.error.line + "\n");
    }
}

TEST(Kinds, KindsNotReadSayTheirKind)
{
    struct Case
    {
        const char* kind;
        Bytes bytes;
        bool read;
        const char* without;
    };
    const Bytes riff = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 1, 0, 0, 0, 0x2F};
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    const Bytes heic = {0, 0, 0, 0x10, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0};
    const Case cases[] = {
        {"TIFF", {'I', 'I', 42, 0, 8, 0, 0, 0}, false, nullptr},
        {"PSD", {'8', 'B', 'P', 'S', 0, 1}, false, nullptr},
        {"JPEG XL", {0xFF, 0x0A, 0xFA}, false, nullptr},
        {"JPEG 2000", {0xFF, 0x4F, 0xFF, 0x51, 0}, false, nullptr},
        {"QOI", {'q', 'o', 'i', 'f', 0, 0}, false, nullptr},
        {"WebP", riff, ZORV_READS_WEBP != 0, "libwebp"},
        {"GIF", gif, ZORV_READS_GIF != 0, "giflib"},
        {"HEIC", heic, ZORV_READS_HEIF != 0, "libheif"},
    };
    for (const Case& known : cases)
    {
        SCOPED_TRACE(known.kind);
        const Tried tried = FromMemory(known.bytes, "known");
        const std::string start = std::string(known.kind) + " known : ";
        if (known.read)
        {
            // Read, and refused by its own reader: not as a TGA.
            EXPECT_TRUE(tried.error);
            EXPECT_NE(tried.error.line.rfind("TGA ", 0), 0u) << tried.error.line;
            continue;
        }
        EXPECT_EQ(tried.error.kind, ErrorKind::kFormat);
        if (known.without == nullptr)
            EXPECT_EQ(tried.error.line, start + "Not a kind that Zorv reads");
        else
            EXPECT_EQ(tried.error.line, start + "Not read by this build (made without " + known.without + ")");
    }
}

} // namespace
