// SPDX-License-Identifier: Zlib
// New images: their pixels, or the line that says why there are none.
#include <zorv/Image.h>

#include "base/Exit.h"
#include "base/Failure.h"

#include <cstdint>
#include <cstdio>
#include <new>

namespace {

// The pixels of a new image of width x height, all opaque black; null where there are none, with
// the reason in *error.
CColor* NewPixels(int width, int height, Error* error)
{
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    if (width < 0 || height < 0)
    {
        *error = MakeError(ErrorKind::kSize, "Image", size, "Wrong size");
        return nullptr;
    }
    // A block larger than half the address space is none that the allocator could give.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    CColor* pixels = nullptr;
    try
    {
        if (count <= uint64_t(PTRDIFF_MAX) / sizeof(CColor))
            pixels = new CColor[size_t(count)];
    }
    catch (const std::bad_alloc&)
    {}
    if (pixels == nullptr)
        *error = MakeError(ErrorKind::kMemory, "Image", size, "Out of memory");
    return pixels;
}

} // namespace

Image::Image(int width, int height)
{
    Error error;
    pixels.reset(NewPixels(width, height, &error));
    if (error)
        Fail(error);
    this->width = width;
    this->height = height;
}

Error Image::TryMake(int width, int height, Image* image)
{
    Error error;
    CColor* made = NewPixels(width, height, &error);
    if (made != nullptr)
    {
        image->pixels.reset(made);
        image->width = width;
        image->height = height;
    }
    return error;
}
