// SPDX-License-Identifier: Zlib
// The TGA reader's walk through run-length packets: where it stands, and what the reader calls of
// it.
#pragma once

#include <zorv/CTga.h>

#include <cstddef>
#include <cstdint>

namespace packets {

// Where the walk stands in the stream of packets, which runs on across rows.
struct Walk
{
    uint64_t unclaimed; // pixels of the image that no packet read so far stands for
    int pending;        // pixels of the current packet not yet decoded
    bool repeating;     // whether the current packet is a run packet
    CColor repeated;    // the decoded pixel of a run packet
    uint8_t* expanded;  // room for a row's pixel bytes, and those of a short packet more
};

// Run-length packets of up to kShortPacket pixels are expanded in one go: a whole kShortPacket
// pixels' bytes are written whatever their count, and what follows writes again those past the
// packet's own.
constexpr size_t kShortPacket = 16;

// Reads the packets of the first pixels of the image and drops them. Packets held whole in the
// file's buffer are stepped over where they lie; the last, and any the file cuts short, are read
// into buffer, which holds a packet's worth at least.
void ReadAndDrop(FileHandle* file, int bytesPerPixel, uint64_t pixels, uint8_t* buffer);

// Delivers the next count pixels of run-length encoded data, decoded; a packet that runs past the
// end of the image is "TGA <path> : Wrong format". For every decoder that decoders::WithDecoder
// picks.
template <typename Decode> void ReadRle(FileHandle* file, Walk* walk, CColor* out, size_t count, Decode decode);

} // namespace packets
