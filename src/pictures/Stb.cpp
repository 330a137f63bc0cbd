// SPDX-License-Identifier: Zlib
// stb's single-file libraries: the resampling of tga_convert's --fit, and the benchmarks' peers
// stb_image and stb_image_write.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
