// SPDX-License-Identifier: Zlib
// The demo's images on a web page: PNG, JPEG, BMP or TGA, told by their first bytes and read by
// the same readers as tga_convert's on the desktop, so that an image lights the same everywhere.
#include "app/DemoImages.h"

#include <zorv/CCodecs.h>

Image LoadDemoImage(const char* path) { return gCodecs.Load(path); }
