// SPDX-License-Identifier: Zlib
// The frame sizes that a HEIF file's HEVC and AV1 streams declare, and the sizes of its grids and
// overlays, read before any is decoded. A decoder allocates frames of the size in its stream's
// parameters (an HEVC sequence parameter set, an AV1 sequence header), and libheif a grid's image
// of the size in the grid, whatever the image's ispe box says: a file of a kilobyte could make
// them allocate gigabytes. HeifFile.cpp refuses a file whose frames exceed its image.
#pragma once

#include <cstdint>

enum class HeifFrames
{
    kWithin,     // every frame declared fits
    kTooLarge,   // a frame is larger than the image
    kUnreadable, // a box, an item's data or a stream's parameters could not be read
};

// Checks every frame that the items of the primary image declare (the primary, its auxiliary
// images such as alpha, and the tiles and images they are made of): each sequence parameter set in
// an hvcC box or an hvc1 item's data, each sequence header in an av1C box or an av01 item's data,
// and the image of every grid and overlay, which libheif allocates whole. Each must fit in an
// image of width x height, turned either way, each side rounded up to a multiple of 64 (as an
// encoder pads a frame to its coding blocks) or to 512 (a phone's tile, which may pass both sides
// of a small image).
HeifFrames CheckHeifFrames(const uint8_t* data, uint64_t size, uint64_t width, uint64_t height);
