// SPDX-License-Identifier: Zlib
/// @file
/// Light compositing: a background lit by the red channel of a light map, as the demo shows it.
/// Example: spotlight.cpp lights a picture by a map drawn around the mouse.
#pragma once

#include <zorv/CColor.h>
#include <zorv/Image.h>

constexpr int kFrameWidth = 640;  ///< The demo's frame, in pixels.
constexpr int kFrameHeight = 480; ///< The demo's frame, in pixels.

/// Lights count pixels: out[i] is background[i] with blue, green and red each times
/// light[i].r / 255, truncated, and the background's alpha; the light's green, blue and alpha are
/// not used. The fastest form this CPU runs; every form gives the same bytes. out may be
/// background itself.
void LightSpan(const CColor* background, const CColor* light, CColor* out, int count);

/// Writes the kFrameWidth x kFrameHeight frame of the background lit by the light. Each image is
/// anchored at the frame's top-left corner and cropped; where the background has no pixel the
/// frame is opaque black, and where only the light has none it is black with the background's
/// alpha. Images of 640 x 480 or taller fill the frame with their first 480 rows. Only the light's
/// red channel counts.
/// @param frame kFrameHeight rows, each frameWidth pixels after the one above; columns past
///              kFrameWidth are left alone.
/// @param frameWidth at least kFrameWidth: a screen's width.
void ComposeLight(const Image& background, const Image& light, CColor* frame, int frameWidth);
