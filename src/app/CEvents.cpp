// SPDX-License-Identifier: Zlib
// The event state, fed one event per frame, and every waiting mouse motion with it.
#include <zorv/CEvents.h>

#include <zorv/CSDL.h>

CEvents gEvents;

void CEvents::Poll()
{
    SDL_Event event;
    if (gSDL.PollEvent(&event) == 0)
        return;
    Handle(event);
    // A mouse reports far more often than one event per frame drains: every motion waiting now is
    // taken too, so none holds up a close and the position is the latest.
    while (gSDL.PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) == 1)
        Handle(event);
}

void CEvents::Handle(const SDL_Event& event)
{
    if (event.type == SDL_QUIT)
    {
        quit = true;
    }
    else if (event.type == SDL_MOUSEMOTION)
    {
        mouseX = event.motion.x;
        mouseY = event.motion.y;
    }
}

void CEvents::Delay(uint32_t milliseconds) { gSDL.Delay(milliseconds); }
