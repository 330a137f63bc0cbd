// SPDX-License-Identifier: Zlib
// Storage for arrays of colours: large ones are advised onto huge pages.
#include <zorv/CColor.h>

#include "base/Memory.h"

#include <new>

void* CColor::operator new[](size_t bytes)
{
    void* block = ::operator new[](bytes);
    memory::AdviseHugePages(block, bytes);
    return block;
}

void CColor::operator delete[](void* block) noexcept { ::operator delete[](block); }
