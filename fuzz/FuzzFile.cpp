// SPDX-License-Identifier: Zlib
// A file in memory for the fuzz targets.
#include "FuzzFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

static int Descriptor()
{
    static const int fd = memfd_create("zorv-fuzz", 0);
    if (fd < 0)
        std::abort();
    return fd;
}

void FillMemoryFile(const uint8_t* data, size_t size)
{
    if (ftruncate(Descriptor(), 0) != 0 || (size > 0 && pwrite(Descriptor(), data, size, 0) != ssize_t(size)))
        std::abort();
}

// The file service reads and writes a descriptor's name through the descriptor, from where it
// stands: each use starts at the beginning.
const std::string& MemoryFilePath()
{
    static const std::string path = "/dev/fd/" + std::to_string(Descriptor());
    if (lseek(Descriptor(), 0, SEEK_SET) != 0)
        std::abort();
    return path;
}
