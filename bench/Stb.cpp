// SPDX-License-Identifier: Zlib
// stb's single-file libraries, the benchmarks' peers: stb_image and stb_image_write.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
