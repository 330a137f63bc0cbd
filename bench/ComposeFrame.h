// SPDX-License-Identifier: Zlib
// The frame that the compositing benchmarks light, on the desktop and in the browser alike.
#pragma once

#include <zorv/Image.h>

#include <cstddef>
#include <cstdint>
#include <random>

// The demo's frame.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr size_t kPixels = size_t(kFrameWidth) * kFrameHeight;

// A background and a light map of noise, width x height each.
inline void Noise(Image& background, Image& light)
{
    std::mt19937 random(1);
    for (int y = 0; y < background.height; ++y)
        for (int x = 0; x < background.width; ++x)
        {
            background.At(x, y) = CColor(uint32_t(random()));
            light.At(x, y) = CColor(uint32_t(random()));
        }
}
