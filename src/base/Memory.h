// SPDX-License-Identifier: Zlib
// Large blocks of memory: advice to the system, and a region that grows without copying.
#pragma once

#include <cstddef>

namespace memory {

// Blocks of images and framebuffers are often megabytes: on Linux, a large one is advised onto
// huge pages before its first touch, which makes its page faults about 500 times fewer. Nothing
// elsewhere, or for a small block.
void AdviseHugePages(void* block, size_t bytes);

// A region of bytes that grows, keeping what it holds. Its pages take memory only once they are
// written. On Linux it is a mapping of its own, in whole huge pages, that grows in place or moves
// without a copy, and is copied into a new one where the system allows neither; elsewhere it is
// realloc's.
class CRegion
{
  public:
    CRegion() = default;
    CRegion(const CRegion&) = delete;
    CRegion& operator=(const CRegion&) = delete;
    ~CRegion() { Release(); }

    // Makes room for bytes at least (Size says how many); throws std::bad_alloc where there is none.
    void Reserve(size_t bytes);
    // Gives the region back; it is empty after.
    void Release();
    void* Data() const { return data; }
    size_t Size() const { return size; }

  private:
    void* data = nullptr;
    size_t size = 0;
};

} // namespace memory
