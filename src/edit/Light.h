// SPDX-License-Identifier: Zlib
/// @file
/// Light compositing: a background lit by the red channel of a light map, as the demo shows it.
/// Example: spotlight.cpp lights an image by a map drawn around the mouse.
#pragma once

#include <zorv/CColor.h>
#include <zorv/CScreen.h>
#include <zorv/Image.h>

/// Lights count pixels: out[i] is background[i] with blue, green and red each times
/// light[i].r / 255, truncated, and the background's alpha; the light's green, blue and alpha are
/// not used. The fastest SIMD variant this CPU runs; every variant gives the same bytes. out may be
/// background itself.
void LightSpan(const CColor* background, const CColor* light, CColor* out, int count);

/// Writes every pixel of the screen's framebuffer, of any size: the background lit by the light.
/// Each image is anchored at the top-left corner and cropped. Where the background has no pixel the
/// frame is opaque black; where only the light has none, it is black with the background's alpha.
/// Only the light's red channel counts. A screen without a framebuffer is left alone.
/// @param frame a window's screen after CreateBuffer, or a buffer of DrawInto's.
void ComposeLight(const Image& background, const Image& light, CScreen& frame);

/// Makes the image a light map of itself: each pixel its luminance (ITU-R 601, rounded, as Pillow's
/// convert("L") has it), in grey, so in the red channel that a light map uses, and opaque. It works
/// in place and never fails.
void MakeLight(Image& image);
