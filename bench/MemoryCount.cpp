// SPDX-License-Identifier: Zlib
// Counts the bytes that operator new hands out, so that a benchmark can report the peak of one
// operation. This program's replacement of the global allocation functions.
#include "MemoryCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Atomic, for the benchmarks of many threads; a peak is read where one thread runs.
static std::atomic<size_t> live{0};
static std::atomic<size_t> peak{0};

void* operator new(size_t bytes)
{
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    const size_t now = live.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
    for (size_t was = peak.load(std::memory_order_relaxed);
         now > was && !peak.compare_exchange_weak(was, now, std::memory_order_relaxed);)
    {}
    return block;
}

void operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }

void ResetPeak() { peak = live.load(); }
size_t PeakAboveStart(size_t start) { return peak - start; }
size_t LiveBytes() { return live; }
