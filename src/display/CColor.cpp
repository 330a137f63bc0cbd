// Storage for arrays of colours: on Linux, large ones are advised onto huge pages; elsewhere they
// are plain array storage.
#include "display/CColor.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <cstdint>
#include <new>

#ifdef __linux__
// Below this, an array lives in memory that other allocations share anyway.
constexpr size_t kHugePageThreshold = size_t(4) << 20;
constexpr uintptr_t kPageSize = 4096;
#endif

void* CColor::operator new[](size_t bytes)
{
    void* block = ::operator new[](bytes);
#ifdef __linux__
    if (bytes >= kHugePageThreshold)
    {
        // A block this large is a mapping of its own; advise its whole pages only.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPageSize - 1) & ~(kPageSize - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPageSize - 1);
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
    return block;
}

void CColor::operator delete[](void* block) noexcept { ::operator delete[](block); }
