// Storage for arrays of colours.
#include "display/CColor.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

// Below this, an array lives in memory that other allocations share anyway.
constexpr size_t kHugePageThreshold = size_t(4) << 20;
constexpr uintptr_t kPageSize = 4096;

void* CColor::operator new[](size_t bytes)
{
    void* block = ::operator new[](bytes);
    if (bytes >= kHugePageThreshold)
    {
        // A block this large is a mapping of its own; advise its whole pages only.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPageSize - 1) & ~(kPageSize - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPageSize - 1);
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    return block;
}

void CColor::operator delete[](void* block) noexcept { ::operator delete[](block); }
