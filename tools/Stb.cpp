// SPDX-License-Identifier: Zlib
// stb_image and stb_image_write: the PNG encoder of tga_convert, and the benchmarks' peers.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
