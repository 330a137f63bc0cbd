// SPDX-License-Identifier: Zlib
// The demo's two images, read by the names it opens. On the desktop they are TGA files; on a web
// page they are what the user chose there, read as tga_convert reads images.
#pragma once

#include <zorv/Image.h>

// Reads the image at path, or ends the program with the reader's one line.
Image LoadDemoImage(const char* path);
