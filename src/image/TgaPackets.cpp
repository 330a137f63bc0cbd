// SPDX-License-Identifier: Zlib
// The TGA reader's walk through run-length packets: short packets held whole in the file's buffer
// expanded where they lie and decoded together, the others one by one.
#include "image/TgaPackets.h"

#include "image/TgaDecoders.h"
#include "image/TgaFormat.h"
#include "io/FileBuffer.h"

#include <algorithm>
#include <cstring>

namespace packets {

void ReadAndDrop(FileHandle* file, int bytesPerPixel, uint64_t pixels, uint8_t* buffer)
{
    const size_t largest = 1 + tga::kMaxPacketPixels * size_t(bytesPerPixel);
    uint64_t left = pixels;
    FileRun run = StartRun(file);
    while (left > 0 && Hold(run, largest) >= largest)
    {
        const uint8_t header = uint8_t(*run.cursor);
        const size_t count = (header & tga::kPacketCountMask) + 1;
        Take(run, 1 + ((header & tga::kRunPacketBit) != 0 ? 1 : count) * bytesPerPixel);
        left -= std::min<uint64_t>(left, count);
    }
    EndRun(run);
    while (left > 0)
    {
        const uint8_t header = gFile.ReadU8(file);
        const int count = (header & tga::kPacketCountMask) + 1;
        gFile.Read(file, buffer, (header & tga::kRunPacketBit) != 0 ? bytesPerPixel : count * bytesPerPixel);
        left -= std::min<uint64_t>(left, uint64_t(count));
    }
}

} // namespace packets

namespace {

using packets::kShortPacket;

// The bytes of a short packet's pixels: a run packet's one pixel again and again, or a raw
// packet's pixels as they are. Run and raw differ only in the stride of the bytes taken, so that a
// mix of them costs no branch; single bytes go eight at a time.
template <int N> inline void ExpandShortPacket(const uint8_t* from, bool repeating, uint8_t* to)
{
    if constexpr (N == 1)
    {
        const uint64_t spread = 0x0101010101010101ull * from[0];
        for (size_t k = 0; k < kShortPacket; k += 8)
        {
            uint64_t word;
            std::memcpy(&word, from + k, 8);
            word = repeating ? spread : word;
            std::memcpy(to + k, &word, 8);
        }
    }
    else
    {
        const size_t stride = repeating ? 0 : N;
        for (size_t k = 0; k < kShortPacket; ++k)
            std::memcpy(to + k * N, from + k * stride, N);
    }
}

// Decodes run-length packets where they lie in the file's buffer, from the start of a packet,
// while each is held there whole and fits in count pixels. Short packets are expanded into their
// pixels' bytes in expanded (room for count pixels and kShortPacket more), and each stretch of
// them is decoded together. A longer packet's run is decoded once and filled; its raw pixels are
// decoded straight from the buffer. Stops before a packet it cannot take whole and returns the
// pixels decoded: the reader's packet by packet loop goes on from there, and reports any fault.
template <typename Decode>
size_t DecodeHeldPackets(FileHandle* file, uint64_t* unclaimed, uint8_t* expanded, CColor* out, size_t count,
                         Decode decode)
{
    constexpr int N = Decode::kBytes;
    constexpr size_t kLargest = 1 + tga::kMaxPacketPixels * N;
    FileRun run = StartRun(file);
    size_t done = 0, stretch = 0; // stretch: where the pixels expanded and not yet decoded begin
    while (done < count && Hold(run, kLargest) >= kLargest)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(run.cursor);
        const size_t pixels = (bytes[0] & tga::kPacketCountMask) + 1;
        if (pixels > count - done)
            break;
        const bool repeating = (bytes[0] & tga::kRunPacketBit) != 0;
        if (pixels <= kShortPacket)
            ExpandShortPacket<N>(bytes + 1, repeating, expanded + done * N);
        else
        {
            decoders::DecodePixels(expanded + stretch * N, out + stretch, done - stretch, decode);
            if (repeating)
                std::fill_n(out + done, pixels, decode(bytes + 1));
            else
                decoders::DecodePixels(bytes + 1, out + done, pixels, decode);
            stretch = done + pixels;
        }
        Take(run, 1 + (repeating ? 1 : pixels) * N);
        done += pixels;
    }
    EndRun(run);
    decoders::DecodePixels(expanded + stretch * N, out + stretch, done - stretch, decode);
    // Every packet taken lies within count, which the image's unclaimed pixels cover.
    *unclaimed -= done;
    return done;
}

} // namespace

namespace packets {

// Short packets held whole in the file's buffer expanded where they lie and decoded together, the
// others one by one, a run packet's pixel decoded once and filled into its run.
template <typename Decode> void ReadRle(FileHandle* file, Walk* walk, CColor* out, size_t count, Decode decode)
{
    uint8_t raw[tga::kMaxPacketPixels * 4];
    while (count > 0)
    {
        if (walk->pending == 0)
        {
            const size_t done = DecodeHeldPackets(file, &walk->unclaimed, walk->expanded, out, count, decode);
            out += done;
            count -= done;
            if (count == 0)
                break;
            const uint8_t header = gFile.ReadU8(file);
            const int pixels = (header & tga::kPacketCountMask) + 1;
            // Tested before any of the packet's data is read: a packet may run on into the next
            // row, but not past the end of the image.
            if (uint64_t(pixels) > walk->unclaimed)
                FailClosing("TGA", "Wrong format", file);
            walk->unclaimed -= pixels;
            walk->pending = pixels;
            walk->repeating = (header & tga::kRunPacketBit) != 0;
            if (walk->repeating)
            {
                gFile.Read(file, raw, Decode::kBytes);
                walk->repeated = decode(raw);
            }
        }
        const int take = int(std::min<size_t>(size_t(walk->pending), count));
        if (walk->repeating)
            std::fill_n(out, take, walk->repeated);
        else if constexpr (Decode::kBytesAreCColor)
            gFile.Read(file, out, take * Decode::kBytes);
        else
        {
            gFile.Read(file, raw, take * Decode::kBytes);
            decoders::DecodePixels(raw, out, size_t(take), decode);
        }
        out += take;
        count -= size_t(take);
        walk->pending -= take;
    }
}

// The walk for every decoder that decoders::WithDecoder picks.
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::MappedByTable);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Mapped<2>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Mapped<3>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Mapped<4>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Grey<1>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Grey<2>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Grey<3>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::Grey<4>);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::TrueColor8);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::TrueColor16);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::TrueColor24);
template void ReadRle(FileHandle*, Walk*, CColor*, size_t, decoders::TrueColor32);

} // namespace packets
