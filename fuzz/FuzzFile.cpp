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
    if (ftruncate(Descriptor(), 0) != 0 || pwrite(Descriptor(), data, size, 0) != ssize_t(size))
        std::abort();
}

const std::string& MemoryFilePath()
{
    static const std::string path = "/dev/fd/" + std::to_string(Descriptor());
    return path;
}
