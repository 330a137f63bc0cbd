// SPDX-License-Identifier: Zlib
/// @file
/// Light compositing: a background lit by the red channel of a light map, as the demo shows it.
#pragma once

#include <zorv/CColor.h>
#include <zorv/Image.h>

/// The width of the demo's frame.
constexpr int kFrameWidth = 640;
/// The height of the demo's frame.
constexpr int kFrameHeight = 480;

/// Lights count pixels: out[i] is background[i] with blue, green and red each times
/// light[i].r / 255, truncated, and the background's alpha; the light's green, blue and alpha are
/// not used. The fastest form this CPU runs; every form gives the same bytes.
/// @param background count pixels.
/// @param light count pixels.
/// @param out receives count pixels; it may be background itself.
/// @param count the pixels.
void LightSpan(const CColor* background, const CColor* light, CColor* out, int count);

/// Writes the kFrameWidth x kFrameHeight frame of the background lit by the light. Each image is
/// anchored at the frame's top-left corner and cropped; where the background has no pixel the
/// frame is opaque black, and where only the light has none it is black with the background's
/// alpha. Images of 640 x 480 or taller fill the frame with their first 480 rows.
/// @param background the picture.
/// @param light the light map: its red channel is the light.
/// @param frame receives the frame: kFrameHeight rows of kFrameWidth pixels, each row frameWidth
///              pixels after the one above; columns past kFrameWidth are left alone.
/// @param frameWidth the row length of frame, at least kFrameWidth (a screen's width).
void ComposeLight(const Image& background, const Image& light, CColor* frame, int frameWidth);

/// One form of LightSpan: plain C++, or a vector unit's.
struct LightSpanForm
{
    /// A function of LightSpan's arguments and results.
    using Function = void (*)(const CColor* background, const CColor* light, CColor* out, int count);
    const char* name; ///< "plain", "sse2", "avx2" or "neon".
    Function span;    ///< The form itself.
};
/// The forms of LightSpan this CPU runs, for a program that compares them.
/// @param forms receives the first of them: plain C++ first, the fastest last.
/// @return how many there are.
int LightSpanForms(const LightSpanForm** forms);
