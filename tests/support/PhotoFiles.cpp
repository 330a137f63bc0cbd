// SPDX-License-Identifier: Zlib
// Photo-like pictures, and their JPEG, PNG, BMP and TGA files in memory.
#include "PhotoFiles.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

// Makes a test picture from a seed and encodes pictures as JPEG, PNG, BMP or TGA bytes held in
// memory. MakePhoto supplies the pixels; each encoder reads them through image.At, leaves the
// image as it was and returns a buffer of its own. JPEG and PNG go through their libraries, whose
// errors come out as std::runtime_error; BMP and TGA are laid out here, blue first and bottom row
// first. No state is kept between calls.
Image MakePhoto(int width, int height, uint32_t seed, bool alpha)
{
    Image image(width, height);
    // The standard fixes this generator's sequence, and % is used rather than a distribution,
    // whose results differ between libraries. Draws go to the discs first, then one to each pixel
    // in row order, so an added draw changes everything after it.
    std::mt19937 random(seed);
    // A few discs of flat colour over the gradients: the edges that a photo's objects have.
    struct Disc
    {
        int x, y, radius;
        CColor colour;
    };
    std::vector<Disc> discs;
    // Width and height must be at least 1 here, as they are divisors. The radius runs from 1 to a
    // quarter of the shorter side: 64 x 48 gives 1 to 12. The inner max keeps the divisor above 0
    // for sides under 4.
    for (int k = 0; k < 6; ++k)
        discs.push_back({int(random() % uint32_t(width)), int(random() % uint32_t(height)),
                         1 + int(random() % uint32_t(std::max(1, std::min(width, height) / 4))),
                         CColor(uint32_t(random()) | 0xFF000000u)});
    const int shift = int(seed % 97);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int grain = int(random() % 17) - 8;
            // Clamped, since a bare cast would wrap: 250 with grain 8 is 258, which would turn
            // into 2 instead of 255.
            auto level = [&](int value) { return uint8_t(std::min(255, std::max(0, value + grain))); };
            CColor c(level((x + shift) * 255 / std::max(1, width - 1)), level(y * 255 / std::max(1, height - 1)),
                     level(((x + y + shift) / 3) % 256), alpha ? uint8_t((x * 7 + y * 3) % 256) : uint8_t(255));
            // Discs may overlap; the last one in the list wins. A disc keeps the pixel's alpha and
            // takes the same grain as the gradient.
            for (const Disc& disc : discs)
            {
                const int dx = x - disc.x, dy = y - disc.y;
                if (dx * dx + dy * dy <= disc.radius * disc.radius)
                    c = CColor(level(disc.colour.r), level(disc.colour.g), level(disc.colour.b), c.a);
            }
            image.At(x, y) = c;
        }
    return image;
}

namespace {

// The TIFF structure of an EXIF block with one entry, the orientation, little-endian.
std::vector<JOCTET> ExifOrientationBlock(int orientation)
{
    // The offset 8 counts from the first 'I', not from "Exif", and leads to the entry count. The
    // orientation is a 16-bit value padded to four bytes; the last four zeros say that no further
    // directory follows.
    return {
        'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, JOCTET(orientation),
        0,   0,   0,   0,   0, 0, 0};
}

// libjpeg requires that error_exit does not return; its default handler would end the whole test
// program.
[[noreturn]] void JpegFailed(j_common_ptr jpeg)
{
    char message[JMSG_LENGTH_MAX];
    jpeg->err->format_message(jpeg, message);
    throw std::runtime_error(message);
}

} // namespace

Bytes JpegOf(const Image& image, int quality, int orientation)
{
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    errors.error_exit = JpegFailed;
    jpeg_create_compress(&jpeg);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory itself and enlarges it as
    // needed.
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = JDIMENSION(image.width);
    jpeg.image_height = JDIMENSION(image.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set before; it also resets the tables, so the quality has
    // to come after.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    // A marker may be written only after the start call and before the first scanline.
    if (orientation != 0)
    {
        const std::vector<JOCTET> exif = ExifOrientationBlock(orientation);
        jpeg_write_marker(&jpeg, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    std::vector<JSAMPLE> row(size_t(image.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (jpeg.next_scanline < jpeg.image_height)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const CColor c = image.At(x, int(jpeg.next_scanline));
            row[size_t(x) * 3] = c.r;
            row[size_t(x) * 3 + 1] = c.g;
            row[size_t(x) * 3 + 2] = c.b;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    // out and size are final only once jpeg_finish_compress has run. Destroying the compressor
    // does not release this buffer, hence the free after the copy.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

namespace {

void AppendPng(png_structp png, png_bytep data, size_t size)
{
    Bytes* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

} // namespace

Bytes PngOf(const Image& image, bool interlaced)
{
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given, so libpng reports a failure by jumping back here.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the picture");
    }
    png_set_write_fn(png, &bytes, AppendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> rgba(size_t(image.width) * image.height * 4);
    // The whole picture is laid out first because Adam7 goes over the rows in several passes.
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
    {
        rows[size_t(y)] = rgba.data() + size_t(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x)
        {
            const CColor c = image.At(x, y);
            png_bytep p = rows[size_t(y)] + size_t(x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

namespace {

void PutLittle(Bytes& bytes, uint32_t value, int size)
{
    for (int k = 0; k < size; ++k)
        bytes.push_back(uint8_t(value >> (8 * k)));
}

} // namespace

Bytes BmpOf(const Image& image)
{
    // Rounds up to a multiple of 4: width 5 has 15 bytes of colour and takes 16, width 4 stays at
    // 12.
    const uint32_t rowBytes = (uint32_t(image.width) * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = rowBytes * uint32_t(image.height);
    Bytes bytes = {'B', 'M'};
    PutLittle(bytes, 14 + 40 + pixelBytes, 4);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, 14 + 40, 4);
    // BITMAPINFOHEADER: a positive height is bottom-up; 24 bits, no compression.
    PutLittle(bytes, 40, 4);
    PutLittle(bytes, uint32_t(image.width), 4);
    PutLittle(bytes, uint32_t(image.height), 4);
    PutLittle(bytes, 1, 2);
    PutLittle(bytes, 24, 2);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, pixelBytes, 4);
    PutLittle(bytes, 2835, 4);
    PutLittle(bytes, 2835, 4);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, 0, 4);
    for (int y = image.height - 1; y >= 0; --y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const CColor c = image.At(x, y);
            bytes.insert(bytes.end(), {c.b, c.g, c.r});
        }
        // Adds the zero bytes that fill the row up to rowBytes, none where it already fits.
        bytes.resize(bytes.size() + rowBytes - uint32_t(image.width) * 3, 0);
    }
    return bytes;
}

Bytes Tga24Of(const Image& image)
{
    TgaFixture tga;
    // The size fields hold 16 bits, so a side must not exceed 65535; 65536 would become 0.
    tga.width = uint16_t(image.width);
    tga.height = uint16_t(image.height);
    tga.pixelDepth = 24;
    // Bottom-up, no alpha bits.
    tga.descriptor = 0;
    tga.data.reserve(size_t(image.width) * image.height * 3);
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x)
        {
            const CColor c = image.At(x, y);
            tga.data.insert(tga.data.end(), {c.b, c.g, c.r});
        }
    return tga.Whole();
}
