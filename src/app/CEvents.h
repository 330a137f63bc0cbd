// The event state the frame loop consults: a quit flag and the last mouse position.
#pragma once

#include <cstdint>

union SDL_Event;

class CEvents
{
  public:
    CEvents() : mouseX(0), mouseY(0), quit(false) {}

    // Takes one event from SDL's queue, and then every mouse motion waiting: quit sets the flag,
    // mouse motion records the position, anything else is dropped.
    void Poll();
    // Whether a quit request has been handled; once true, always true.
    bool IsQuit() const { return quit; }
    void Delay(uint32_t milliseconds);

    int mouseX;
    int mouseY;
    bool quit;

  private:
    void Handle(const SDL_Event& event);
};

extern CEvents gEvents;
