// The event state, fed one event per frame.
#include "app/CEvents.h"

#include "display/CSDL.h"

CEvents gEvents;

void CEvents::Poll()
{
    SDL_Event event;
    if (gSDL.PollEvent(&event) == 0)
        return;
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
