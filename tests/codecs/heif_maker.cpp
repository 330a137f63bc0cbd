// SPDX-License-Identifier: Zlib
// Makes the HEIC and AVIF pictures of the tests, with libheif's encoders, from the raw RGBA file
// that tga_convert writes: turned by irot and imir boxes as an EXIF orientation would be, which
// heif-enc cannot write. With alpha where a pixel is not opaque.
//
// Usage: heif_maker input.rgba output.heic|output.avif orientation quality|lossless
#include <libheif/heif.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the step that failed with libheif's own message and returns 1, so that main can hand the
// result straight back as its exit status.
int Fail(const char* what, const heif_error& error)
{
    std::fprintf(stderr, "heif_maker: %s: %s\n", what, error.message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: heif_maker input.rgba output.heic|output.avif orientation quality|lossless\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr)
        return 1;
    // The raw file opens with eight bytes, the width and then the height, each least significant
    // byte first; the pixels follow at once.
    uint8_t size[8];
    if (std::fread(size, 1, 8, in) != 8)
        return 1;
    // The top byte is widened to uint32_t before its shift, since a byte of 128 or more shifted by
    // 24 would not fit an int. The bytes 13, 1, 0, 0 give 13 + 256 = 269.
    const int width = int(size[0] | size[1] << 8 | size[2] << 16 | uint32_t(size[3]) << 24);
    const int height = int(size[4] | size[5] << 8 | size[6] << 16 | uint32_t(size[7]) << 24);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (std::fread(pixels.data(), 1, pixels.size(), in) != pixels.size())
        return 1;
    std::fclose(in);
    // Looks at every fourth byte from index 3, the alphas, and stops at the first that is not 255.
    // The answer picks three or four channels for the image below.
    bool alpha = false;
    for (size_t k = 3; k < pixels.size() && !alpha; k += 4)
        alpha = pixels[k] != 255;

    heif_init(nullptr);
    const std::string output = argv[2];
    // The length test comes first: with a shorter name size() - 5 would wrap round and compare
    // would throw. A name without this ending is encoded as HEVC.
    const bool av1 = output.size() > 5 && output.compare(output.size() - 5, 5, ".avif") == 0;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(width, height, heif_colorspace_RGB,
                                         alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    if (error.code != heif_error_Ok)
        return Fail("image", error);
    error = heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    if (error.code != heif_error_Ok)
        return Fail("plane", error);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    // Goes pixel by pixel because the source has four bytes to a pixel and the plane may have
    // three, and because the plane's rows lie stride bytes apart, which may be more than width *
    // channels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(plane + size_t(y) * size_t(stride) + size_t(x) * channels,
                        &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4], size_t(channels));

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    error = heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
    if (error.code != heif_error_Ok)
        return Fail("encoder", error);
    if (std::strcmp(argv[4], "lossless") == 0)
    {
        heif_encoder_set_lossless(encoder, 1);
        // Without full chroma the colours would be subsampled before coding, and lossless coding
        // could not bring them back.
        heif_encoder_set_parameter(encoder, "chroma", "444");
    }
    else
        heif_encoder_set_lossy_quality(encoder, std::atoi(argv[4]));
    // The fastest settings: the tests need pictures, not small files.
    if (av1)
        heif_encoder_set_parameter(encoder, "speed", "9");
    else
        heif_encoder_set_parameter(encoder, "preset", "ultrafast");
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The number is cast as it stands, heif_orientation counting from 1 to 8 as EXIF does. The
    // pixels copied above are not turned.
    options->image_orientation = heif_orientation(std::atoi(argv[3]));
    error = heif_context_encode_image(context, image, encoder, options, nullptr);
    if (error.code != heif_error_Ok)
        return Fail("encoding", error);
    error = heif_context_write_to_file(context, argv[2]);
    if (error.code != heif_error_Ok)
        return Fail("writing", error);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
    heif_deinit();
    return 0;
}
