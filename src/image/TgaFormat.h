// SPDX-License-Identifier: Zlib
// The numbers of the TGA format that only the reader and the writer use: the descriptor's bits,
// which the reader turns into TgaHeader's fields, the run-length packets' header, and what Save
// writes.
#pragma once

#include <zorv/CTga.h>

#include <cstdint>

namespace tga {

// The descriptor's alpha bits per pixel.
constexpr uint8_t kAlphaBitsMask = 0x0F;
// The descriptor bit of rows whose pixels run right to left.
constexpr uint8_t kRightToLeftBit = 0x10;
// The descriptor bit of rows that run top to bottom (clear: bottom to top).
constexpr uint8_t kTopToBottomBit = 0x20;
// The descriptor bits that must be clear.
constexpr uint8_t kReservedBits = 0xC0;

// The bit of a run-length packet header that makes it a run packet (one pixel for all).
constexpr uint8_t kRunPacketBit = 0x80;
// The bits of a run-length packet header that hold its pixel count less one.
constexpr uint8_t kPacketCountMask = 0x7F;
// The most pixels a run-length packet stands for.
constexpr int kMaxPacketPixels = 128;

// The pixel depth and the alpha bits per pixel that CTga::Save writes.
constexpr uint8_t kSavedDepth = 32;
constexpr uint8_t kSavedAlphaBits = 8;

} // namespace tga
