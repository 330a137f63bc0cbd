// SPDX-License-Identifier: Zlib
// The EXIF orientation of a photo, from blocks as cameras write them and as an attacker would:
// offsets past the end, entries that the block cannot hold, a block cut short.
#include "codecs/Orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Appends value as count bytes in the byte order given.
void Put(std::vector<uint8_t>& bytes, bool little, uint32_t value, int count)
{
    for (int k = 0; k < count; ++k)
        bytes.push_back(uint8_t(value >> 8 * (little ? k : count - 1 - k)));
}

// An EXIF block: the header, a TIFF header in the byte order given whose first directory starts at
// ifd, and the bytes of what follows it (the directory itself, or anything).
std::vector<uint8_t> Exif(bool little, uint32_t ifd, const std::vector<uint8_t>& after)
{
    std::vector<uint8_t> block(6);
    std::copy_n("Exif", 4, block.begin());
    Put(block, true, little ? 0x4949 : 0x4D4D, 2);
    Put(block, little, 42, 2);
    Put(block, little, ifd, 4);
    block.insert(block.end(), after.begin(), after.end());
    // Exactly as long as it is, so that a read past its end is the sanitizer's error.
    block.shrink_to_fit();
    return block;
}

// A directory of count entries, of which those given (tag, a SHORT value) are there.
std::vector<uint8_t> Directory(bool little, const std::vector<std::pair<uint16_t, uint16_t>>& entries, uint16_t count)
{
    std::vector<uint8_t> bytes;
    Put(bytes, little, count, 2);
    for (const auto& [tag, value] : entries)
    {
        Put(bytes, little, tag, 2);
        Put(bytes, little, 3, 2); // SHORT
        Put(bytes, little, 1, 4); // one of them
        Put(bytes, little, value, 2);
        Put(bytes, little, 0, 2);
    }
    return bytes;
}

TEST(ExifOrientation, AsCamerasWriteIt)
{
    for (bool little : {true, false})
        for (uint16_t value = 0; value <= 9; ++value)
        {
            SCOPED_TRACE(::testing::Message() << (little ? "II" : "MM") << ", " << value);
            // The orientation among other tags, as a camera's first directory holds it.
            const auto block = Exif(little, 8, Directory(little, {{0x010F, 5}, {0x0112, value}, {0x011A, 72}}, 3));
            EXPECT_EQ(ExifOrientation(block), value >= 1 && value <= 8 ? value : 1);
        }
}

TEST(ExifOrientation, WhatTheBlockCannotHoldSaysUpright)
{
    const auto turned = Directory(true, {{0x0112, 6}}, 1);
    const struct
    {
        std::string name;
        std::vector<uint8_t> block;
    } cases[] = {
        {"no EXIF header", std::vector<uint8_t>(20, 'I')},
        {"shorter than its headers", std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8}},
        {"no byte order",
         [&] {
             auto block = Exif(true, 8, turned);
             block[7] = 'M';
             return block;
         }()},
        // Offsets up to the largest that 32 bits hold: none may wrap round into the block.
        {"the directory past the end", Exif(true, 200, turned)},
        {"the directory 2^32 - 2 on", Exif(true, 0xFFFFFFFE, turned)},
        {"the directory 2^32 - 1 on", Exif(false, 0xFFFFFFFF, Directory(false, {{0x0112, 6}}, 1))},
        // The directory claims more entries than follow: the tag lies past the end of those there.
        {"entries past the end", Exif(true, 8, Directory(true, {{0x010F, 1}}, 65535))},
        {"the entry cut short",
         [&] {
             auto block = Exif(true, 8, turned);
             block.resize(block.size() - 3);
             block.shrink_to_fit();
             return block;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExifOrientation(c.block), 1) << c.name;
}

} // namespace
