// SPDX-License-Identifier: Zlib
// The checked file service: exact typed values, positions, peeks and runs of bytes; CFileFailTest.cpp
// has its failures.
#include <zorv/CFile.h>

#include "TestSupport.h"
#include "io/FileBuffer.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Puts known bytes on disk and drives gFile over them, or lets gFile write and looks at what
// landed there. The short tests compare with bytes and offsets worked out by hand. The long ones
// keep a model beside the handle, a vector of bytes or a plain offset that moves with each
// operation, and compare the two as they go. Written files are closed before they are read again,
// because a handle may still buffer its last bytes. The random sequences have fixed seeds, so a
// failing step fails again on the next run.
TEST(CFileTyped, WritesLittleEndianBytesForEveryWidth)
{
    const std::string path = ScratchPath("typed");
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    gFile.WriteU8(file, 0xAB);
    gFile.WriteS8(file, -2);
    gFile.WriteU16(file, 513);
    gFile.WriteS16(file, -2);
    gFile.WriteU32(file, 0x01020304u);
    gFile.WriteS32(file, -2);
    // Eight different bytes, so that swapped halves or a wrong order within a half would show.
    gFile.WriteU64(file, 0x0102030405060708ull);
    gFile.WriteS64(file, -2);
    gFile.WriteFloat(file, 1.0f);
    // -2.5 is -1.25 times 2: sign and exponent give 0xC00, the fraction .25 gives 0x4, so the top
    // bytes are C0 04 and the rest are zero.
    gFile.WriteDouble(file, -2.5);
    gFile.Close(file);

    const Bytes expected = {
        0xAB,                                           // U8
        0xFE,                                           // S8 -2
        0x01, 0x02,                                     // U16 513
        0xFE, 0xFF,                                     // S16 -2
        0x04, 0x03, 0x02, 0x01,                         // U32
        0xFE, 0xFF, 0xFF, 0xFF,                         // S32 -2
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // U64: low 32 bits first
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // S64 -2
        0x00, 0x00, 0x80, 0x3F,                         // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, // double -2.5
    };
    EXPECT_EQ(ReadWhole(path), expected);
}

TEST(CFileTyped, ReadsBackSignedUnsignedAndFloatingValues)
{
    // The same bytes are read at several widths: offsets 0 and 1 make 513, 2 and 3 are -1 or 65535
    // by sign, and 6 and 7 make 0x80FF.
    const std::string path = WriteScratch("values", {0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80});
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    EXPECT_EQ(gFile.ReadU16(file), 513);
    EXPECT_EQ(gFile.ReadS16(file), -1);
    gFile.Seek(file, 2, SEEK_SET);
    EXPECT_EQ(gFile.ReadU16(file), 65535);
    EXPECT_EQ(gFile.ReadS8(file), -1);
    EXPECT_EQ(gFile.ReadU8(file), 0xFF);
    EXPECT_EQ(gFile.ReadU16(file), 0x80FF);
    gFile.Seek(file, 0, SEEK_SET);
    EXPECT_EQ(gFile.ReadU32(file), 0xFFFF0201u);
    gFile.Seek(file, 4, SEEK_SET);
    // Offsets 4 to 7 are FF FF FF 80: the high byte comes last and its top bit makes the value
    // negative.
    EXPECT_EQ(gFile.ReadS32(file), int32_t(0x80FFFFFF));
    gFile.Seek(file, 0, SEEK_SET);
    EXPECT_EQ(gFile.ReadU64(file), 0x80FFFFFFFFFF0201ull);
    gFile.Seek(file, 0, SEEK_SET);
    EXPECT_EQ(gFile.ReadS64(file), int64_t(0x80FFFFFFFFFF0201ull));
    gFile.Close(file);

    const std::string real = ScratchPath("real");
    file = gFile.Open(real.c_str(), "wb");
    // Negative zero, a value below the smallest normal float and one near the largest: each must
    // come through without rounding or flushing to zero.
    const float floats[] = {0.0f, -0.0f, 1.0f, -3.25f, 1e-40f, 3.4e38f};
    const double doubles[] = {0.0, 1.0, -1e300, 5e-324, 3.141592653589793};
    for (float f : floats)
        gFile.WriteFloat(file, f);
    for (double d : doubles)
        gFile.WriteDouble(file, d);
    gFile.Close(file);
    file = gFile.Open(real.c_str(), "rb");
    for (float f : floats)
    {
        const float back = gFile.ReadFloat(file);
        // Compared by bytes, since -0.0 == 0.0 would let a lost sign pass.
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f;
    }
    for (double d : doubles)
        EXPECT_EQ(gFile.ReadDouble(file), d);
    gFile.Close(file);
}

TEST(CFilePosition, TellSeekAndEmptyRead)
{
    const std::string path = WriteScratch("position", Bytes(37, 7));
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    EXPECT_EQ(gFile.Tell(file), 0);
    uint8_t buffer[4];
    EXPECT_EQ(gFile.Read(file, buffer, 0), 0);
    EXPECT_EQ(gFile.Tell(file), 0);
    gFile.Seek(file, 0, SEEK_END);
    EXPECT_EQ(gFile.Tell(file), 37);
    // From the end at 37, five back is 32; the four bytes read next lead to 36 and leave one.
    gFile.Seek(file, -5, SEEK_CUR);
    EXPECT_EQ(gFile.Tell(file), 32);
    EXPECT_EQ(gFile.Read(file, buffer, 4), 4);
    EXPECT_EQ(gFile.Tell(file), 36);
    EXPECT_EQ(gFile.BytesLeft(file), 1);
    gFile.Close(file);
}

// Reads, seeks and tells in any order and size, across many buffers' worth of a file, against a
// model of the position: what the handle buffers never shows.
TEST(CFilePosition, MixedReadsAndSeeksAgreeWithTheFile)
{
    Bytes content(300000);
    // i * 7 alone repeats every 256 bytes; the slow i / 251 shifts each repeat, so a read that is
    // off by 256 does not match by chance.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7 + i / 251);
    const std::string path = WriteScratch("mixed", content);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    std::mt19937 random(5);
    int64_t at = 0;
    for (int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step << " at " << at);
        const int size = int(content.size());
        switch (random() % 5)
        {
        case 0:
            // At the end there is no byte to read, so the step does nothing.
            if (at < size)
            {
                ASSERT_EQ(gFile.ReadU8(file), content[size_t(at++)]);
            }
            break;
        case 1:
        {
            // Two in three reads are under 100 bytes and the third may be up to 149999, cut to
            // what is left, so none asks for more than the file has; at the end the length is 0.
            const int length = int(std::min<int64_t>(size - at, random() % 3 ? random() % 100 : random() % 150000));
            // One byte more than is read, so that a length of 0 still has storage to point to.
            Bytes got(size_t(length) + 1);
            gFile.Read(file, got.data(), length);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + length, content.begin() + at));
            at += length;
            break;
        }
        case 2:
        {
            const int to = int(random() % size);
            gFile.Seek(file, to, SEEK_SET);
            at = to;
            break;
        }
        case 3:
        {
            const int by = int(random() % 20000) - 10000;
            // The move is from -10000 to 9999 and is made only where it lands in the file; landing
            // exactly on the end is allowed.
            if (at + by >= 0 && at + by <= size)
            {
                // SEEK_CUR must count from the bytes handed out so far, not from how far a buffer
                // has read ahead.
                gFile.Seek(file, by, SEEK_CUR);
                at += by;
            }
            break;
        }
        default:
            ASSERT_EQ(gFile.Tell(file), at);
            ASSERT_EQ(gFile.BytesLeft(file), size - at);
            break;
        }
    }
    gFile.Close(file);
}

TEST(CFilePosition, MixedWritesGiveTheBytesInOrder)
{
    const std::string path = ScratchPath("written");
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    Bytes expected;
    std::mt19937 random(6);
    for (int step = 0; step < 2000; ++step)
    {
        if (random() % 2)
        {
            const uint8_t value = uint8_t(random());
            gFile.WriteU8(file, value);
            expected.push_back(value);
        }
        else
        {
            // Three blocks in four are under 300 bytes, the others may reach 199999; a block may
            // also be empty and then adds nothing.
            Bytes block(random() % 4 ? random() % 300 : random() % 200000);
            for (uint8_t& b : block)
                b = uint8_t(random());
            gFile.Write(file, block.data(), int(block.size()));
            expected.insert(expected.end(), block.begin(), block.end());
        }
        if (step % 97 == 0)
        {
            // Tell has to count bytes still in a buffer. Even 2000 blocks of the largest size stay
            // below 2^31, so the cast loses nothing.
            ASSERT_EQ(gFile.Tell(file), int32_t(expected.size()));
        }
    }
    gFile.Close(file);
    EXPECT_EQ(ReadWhole(path), expected);
}

TEST(CFilePosition, PeekTakesNothing)
{
    // Peeks after reads of every size, and past the end: the reads after give the same bytes.
    Bytes content(70000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + i / 257);
    const std::string path = WriteScratch("peeked", content);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    size_t at = 0;
    for (const int step : {0, 1, 3, 4096, 60000, 5000, 900})
    {
        SCOPED_TRACE(at);
        // Both start as zeros, so the whole vectors can be compared even when count is below 4096.
        Bytes peeked = Bytes(4096), read = Bytes(4096);
        const int count = gFile.Peek(file, peeked.data(), 4096);
        ASSERT_EQ(size_t(count), std::min<size_t>(4096, content.size() - at));
        EXPECT_TRUE(std::equal(peeked.begin(), peeked.begin() + count, content.begin() + long(at)));
        EXPECT_EQ(gFile.Tell(file), int32_t(at));
        gFile.Read(file, read.data(), count);
        EXPECT_EQ(read, peeked);
        at += size_t(count);
        Bytes skipped = Bytes(size_t(step));
        // A skip that would pass the end is left out: at 24580 a step of 60000 would reach 84580
        // of 70000, so the next peek starts at 24580.
        if (at + skipped.size() <= content.size())
        {
            gFile.Read(file, skipped.data(), step);
            at += skipped.size();
        }
    }
    gFile.Close(file);
}

TEST(CFilePosition, ARunOfReadsHoldsTheNextBytesInPlace)
{
    // Runs of held reads between the handle's own, across refills of the buffer and up to the end:
    // every byte comes once, in order, and the handle goes on where the run stopped.
    Bytes content(200000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 13 + i / 257);
    const std::string path = WriteScratch("held", content);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    Bytes seen;
    for (const size_t want : {1, 7, 4096, 513, 3000})
    {
        SCOPED_TRACE(want);
        FileRun run = StartRun(file);
        // Hold may give more than want, but less only when the file runs out, which ends the loop;
        // just want bytes are used and taken.
        for (int k = 0; k < 40 && Hold(run, want) >= want; ++k)
        {
            const auto* held = reinterpret_cast<const uint8_t*>(run.cursor);
            seen.insert(seen.end(), held, held + want);
            Take(run, want);
        }
        // The run must end before the handle is used again: Tell and ReadU8 below rely on the
        // position it hands back.
        EndRun(run);
        EXPECT_EQ(gFile.Tell(file), int32_t(seen.size()));
        seen.push_back(gFile.ReadU8(file));
    }
    // At the end, what is left is held, and no more.
    FileRun run = StartRun(file);
    // The rounds of 1, 7, 4096 and 513 take 40 runs each and one byte after, up to 184684. Five
    // runs of 3000 and a last byte make 199685, so 315 are left.
    const size_t left = content.size() - seen.size();
    ASSERT_LT(left, size_t(4096));
    ASSERT_EQ(Hold(run, 4096), left);
    const auto* held = reinterpret_cast<const uint8_t*>(run.cursor);
    seen.insert(seen.end(), held, held + left);
    Take(run, left);
    // With nothing left, Hold answers 0, which is how a caller learns of the end.
    EXPECT_EQ(Hold(run, 1), 0u);
    EndRun(run);
    EXPECT_EQ(seen, content);
    gFile.Close(file);
}

#ifndef _WIN32
TEST(CFilePosition, BytesLeftIsUnknownOnAPipe)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The path names the pipe's read end by its descriptor, so ends[0] must still be open when
    // Open runs.
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    FileHandle* file = gFile.Open(path.c_str(), "rb");
    // A pipe has no size to subtract a position from, so the answer is -1 and not 0, which would
    // mean the end.
    EXPECT_EQ(gFile.BytesLeft(file), -1);
    close(ends[1]);
    gFile.Close(file);
    // Opening the path gave the handle a descriptor of its own, so the test still has to close
    // this one.
    close(ends[0]);
}
#endif

} // namespace
