// SPDX-License-Identifier: Zlib
/// @file
/// The event state a frame loop consults: a quit flag and the last mouse position. Example:
/// window.cpp, the smallest frame loop; spotlight.cpp follows the mouse.
#pragma once

#include <cstdint>

/// The events of the window: use the one global instance, gEvents, once CScreen::Open has
/// started SDL. Nothing here fails.
class CEvents
{
  public:
    /// No quit request, the mouse at (0, 0).
    CEvents() : mouseX(0), mouseY(0), quit(false) {}

    /// Takes one event from SDL's queue, and then every mouse motion waiting. A quit request (the
    /// window closed, or SIGINT or SIGTERM, which SDL turns into one) sets quit; a mouse motion
    /// records its position; anything else is dropped. Call it once a frame.
    void Poll();
    /// Whether the user asked to quit; once true, always true.
    bool IsQuit() const { return quit; }
    /// Sleeps at least that long.
    void Delay(uint32_t milliseconds);

    /// The column of the last mouse motion, in window coordinates.
    int mouseX;
    /// The row of the last mouse motion, in window coordinates.
    int mouseY;
    /// Whether a quit request has been handled; never cleared.
    bool quit;
};

/// The window's events.
extern CEvents gEvents;
