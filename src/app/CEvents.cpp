// SPDX-License-Identifier: Zlib
// The event state, fed one event per frame, and every waiting mouse motion with it.
#include <zorv/CEvents.h>

#include <zorv/CSDL.h>

CEvents gEvents;

namespace {

void Handle(CEvents& events, const SDL_Event& event)
{
    if (event.type == SDL_QUIT)
    {
        events.quit = true;
    }
    else if (event.type == SDL_MOUSEMOTION)
    {
        events.mouseX = event.motion.x;
        events.mouseY = event.motion.y;
    }
}

} // namespace

void CEvents::Poll()
{
    SDL_Event event;
    if (gSDL.PollEvent(&event) == 0)
        return;
    Handle(*this, event);
    // A mouse reports far more often than one event per frame drains: every motion waiting now is
    // taken too, so none holds up a close and the position is the latest.
    while (gSDL.PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1)
        Handle(*this, event);
}

void CEvents::Delay(uint32_t milliseconds) { gSDL.Delay(milliseconds); }
