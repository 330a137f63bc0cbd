// SPDX-License-Identifier: Zlib
// Huge-page advice and growing regions: mappings on Linux, plain allocations elsewhere.
#include "base/Memory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace memory {

void AdviseHugePages(void* block, size_t bytes)
{
#ifdef __linux__
    // Below this, a block lives in memory that other allocations share anyway.
    constexpr size_t kHugePageThreshold = size_t(4) << 20;
    constexpr uintptr_t kPageSize = 4096;
    if (bytes < kHugePageThreshold)
        return;
    // Advise the block's whole pages only.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPageSize - 1) & ~(kPageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPageSize - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

#ifdef __linux__

namespace {

// A region is reserved in whole huge pages, and advised whole. Advice on part of a mapping splits
// it in two, and mremap refuses to grow a range that lies across the split.
constexpr size_t kUnit = size_t(2) << 20;

void* MapAdvised(size_t bytes)
{
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    AdviseHugePages(block, bytes);
    return block;
}

} // namespace

void CRegion::Reserve(size_t bytes)
{
    if (bytes <= size)
        return;
    if (bytes > SIZE_MAX - kUnit)
        throw std::bad_alloc();
    const size_t reserved = (bytes + kUnit - 1) / kUnit * kUnit;
    // A mapping of its own: the allocator's heap would copy it as it grows, onto small pages.
    if (data == nullptr)
    {
        data = MapAdvised(reserved);
        size = reserved;
        return;
    }
    void* grown = mremap(data, size, reserved, MREMAP_MAYMOVE);
    if (grown != MAP_FAILED)
    {
        data = grown;
        size = reserved;
        AdviseHugePages(data, size);
        return;
    }
    // The system would not grow or move it (something split the mapping): a new one, and a copy.
    void* moved = MapAdvised(reserved);
    std::memcpy(moved, data, size);
    munmap(data, size);
    data = moved;
    size = reserved;
}

void CRegion::Release()
{
    if (data != nullptr)
        munmap(data, size);
    data = nullptr;
    size = 0;
}

#else

void CRegion::Reserve(size_t bytes)
{
    if (bytes <= size)
        return;
    void* grown = std::realloc(data, bytes);
    if (grown == nullptr)
        throw std::bad_alloc();
    data = grown;
    size = bytes;
}

void CRegion::Release()
{
    std::free(data);
    data = nullptr;
    size = 0;
}

#endif

} // namespace memory
