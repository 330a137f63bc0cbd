// SPDX-License-Identifier: Zlib
// Counts the bytes that operator new hands out, so that a benchmark can report the peak of one
// operation. This program's replacement of the global allocation functions.
#include "MemoryCount.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

static size_t live = 0;
static size_t peak = 0;

void* operator new(size_t bytes)
{
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    live += malloc_usable_size(block);
    if (live > peak)
        peak = live;
    return block;
}

void operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    live -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }

void ResetPeak() { peak = live; }
size_t PeakAboveStart(size_t start) { return peak - start; }
size_t LiveBytes() { return live; }
