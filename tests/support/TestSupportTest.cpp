// SPDX-License-Identifier: Zlib
// The test support's own parts that a test could hang on: a FIFO's writer that no reader comes to.
#include "TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(FifoWriter, EndsWhereNoReaderCame)
{
    // A test that fails before it opens the FIFO destroys the writer at once, often before its
    // child waits at the FIFO. The alarm makes a hang a failure.
    alarm(120);
    for (int k = 0; k < 300; ++k)
        const CFifoWriter writer(ScratchPath("unread"), Pattern(size_t(1) << 17, uint8_t(k)));
    alarm(0);
}

TEST(FifoWriter, EndsWhereTheReaderStoppedEarly)
{
    alarm(120);
    for (int k = 0; k < 50; ++k)
    {
        const std::string fifo = ScratchPath("read-in-part");
        const CFifoWriter writer(fifo, Pattern(size_t(1) << 20, uint8_t(k)));
        const int fd = open(fifo.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char first[10];
        ASSERT_EQ(read(fd, first, sizeof first), ssize_t(sizeof first));
        close(fd);
    }
    alarm(0);
}

} // namespace
#endif
