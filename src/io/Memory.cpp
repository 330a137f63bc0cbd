// SPDX-License-Identifier: Zlib
// Huge-page advice and growing regions: mappings on Linux, plain allocations elsewhere.
#include "io/Memory.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <new>

namespace memory {

void AdviseHugePages(void* block, size_t bytes)
{
#ifdef __linux__
    // Below this, a block lives in memory that other allocations share anyway.
    constexpr size_t kThreshold = size_t(4) << 20;
    constexpr uintptr_t kPageSize = 4096;
    if (bytes < kThreshold)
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

void CRegion::Reserve(size_t bytes)
{
    if (bytes <= size)
        return;
    // A mapping of its own: the allocator's heap would copy it as it grows, onto small pages.
    void* grown = data == nullptr ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                  : mremap(data, size, bytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    data = grown;
    size = bytes;
    AdviseHugePages(data, size);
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
