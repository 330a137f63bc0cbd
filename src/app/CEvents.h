// The event state the frame loop consults: a quit flag and the last mouse position.
#pragma once

#include <cstdint>

class CEvents
{
  public:
    CEvents() : mouseX(0), mouseY(0), quit(false) {}

    // Takes at most one event from SDL's queue: quit sets the flag, mouse motion records the
    // position, anything else is dropped.
    void Poll();
    // Whether a quit request has been handled; once true, always true.
    bool IsQuit() const { return quit; }
    void Delay(uint32_t milliseconds);

    int mouseX;
    int mouseY;
    bool quit;
};

extern CEvents gEvents;
