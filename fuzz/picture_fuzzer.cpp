// SPDX-License-Identifier: Zlib
// Reads arbitrary bytes from memory as an image of any kind tga_convert takes (PNG, JPEG, BMP, and
// WebP, GIF, HEIC and AVIF where the build has their libraries, by their signatures, TGA
// otherwise), through the recoverable TryLoadMemory, then fits it to a small
// size and makes a light map of it; a JPEG again as --fit reads it, at a smaller scale. Every input
// must end in an image or in an Error, never in a crash, a leak or a read out of bounds, and never
// take more memory than its pixels. An image of more than a bound of pixels is refused by the
// load's limit (fuzz/run.sh sets the fuzzer's memory limits from the bound), and the heap that an
// input takes at its peak must follow the pixels of the image it gives.
#include <zorv/CCodecs.h>
#include <zorv/Fit.h>
#include <zorv/Light.h>

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

volatile uint32_t gPixelSum;

namespace {

// The heap in use and its peak since an input began, kept by the sanitizers' hooks.
std::atomic<int64_t> gHeap{0};
std::atomic<int64_t> gPeak{0};

void Allocated(const volatile void*, size_t size)
{
    const int64_t now = gHeap += int64_t(size);
    int64_t peak = gPeak;
    while (now > peak && !gPeak.compare_exchange_weak(peak, now))
    {}
}

void Freed(const volatile void* block)
{
    if (__sanitizer_get_ownership(block))
        gHeap -= int64_t(__sanitizer_get_allocated_size(block));
}

// What a picture of width x height may take at its peak: the rows as they come, the picture, a
// progressive JPEG's coefficients and the fitted copy, 32 bytes a pixel; a decoder's working rows,
// at least 16 rows of 48 bytes a pixel (libjpeg's MCU rows of three components, their upsampled
// and converted forms; libpng's rows of 16-bit channels); 2 MiB of the libraries' own state;
// 384 KiB a core, for the AV1 decoder under libheif (dav1d) starts a thread with its own state on
// each core (measured: a 9 x 6 AVIF took under 2.1 MB of heap on 4 cores, 2.3 MB on 8, 4.2 MB on
// 15); and a HEIF frame of 512 x 512 at 8 bytes a pixel, the phone's tile that the HEIF reader
// lets any picture's streams declare.
int64_t Allowed(int64_t width, int64_t height)
{
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    return 32 * width * height + 48 * 16 * width + (2 << 20) + cores * (384 << 10) + 512 * 512 * 8;
}

// The most pixels an image may have here.
uint64_t gMostPixels = uint64_t(1) << 22;

// Reads the bytes as an image, fitted (or not) and lit, within the heap its pixels may take.
void Read(const uint8_t* data, size_t size, bool fitted)
{
    const int64_t start = gHeap;
    gPeak = start;
    Scaling scaling = {0, 0, 8, 0, 0};
    LoadOptions options;
    options.limits.pixels = gMostPixels;
    options.coverWidth = fitted ? 7 : 0;
    options.coverHeight = fitted ? 5 : 0;
    options.scaling = &scaling;
    Image picture;
    if (!gCodecs.TryLoadMemory(data, size, "input", &picture, options))
    {
        // The whole picture's pixels, of which a JPEG decoded smaller still holds every coefficient.
        const int64_t taken = gPeak - start, allowed = Allowed(scaling.width, scaling.height);
        if (taken > allowed)
        {
            std::fprintf(stderr, "A picture of %d x %d took %lld bytes of heap, more than %lld\n", scaling.width,
                         scaling.height, static_cast<long long>(taken), static_cast<long long>(allowed));
            std::abort();
        }
        if (picture.width > 0 && picture.height > 0)
        {
            Image fitted;
            if (TryFit(picture, 7, 5, &fitted, &scaling))
                std::abort();
            picture = std::move(fitted);
            MakeLight(picture);
        }
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(picture.width) * size_t(picture.height); ++i)
            sum += picture.pixels[i].Packed();
        gPixelSum = sum;
    }
}

} // namespace

// What the leak check passes over: blocks that libheif and its decoders allocate and lose on some
// of their own ways back from damaged data, in allocations that no code of ours makes or holds
// (every object of libheif's that the reader is given, it releases).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libheif.so\nleak:libdav1d.so\nleak:libaom.so\nleak:libde265.so\n";
}

// The most pixels an image may have here: ZORV_FUZZ_PIXELS, which fuzz/run.sh gives, or 2^22.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* pixels = std::getenv("ZORV_FUZZ_PIXELS");
    if (pixels != nullptr)
        gMostPixels = std::strtoull(pixels, nullptr, 10);
    __sanitizer_install_malloc_and_free_hooks(Allocated, Freed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(data, size, false);
    // A JPEG is read a second time as tga_convert --fit reads it: at the smallest of the decoder's
    // scales that still covers the size, the crop placed in the whole picture by what it left.
    const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    if (size >= sizeof kJpeg && std::equal(kJpeg, kJpeg + sizeof kJpeg, data))
        Read(data, size, true);
    return 0;
}
