// SPDX-License-Identifier: Zlib
// What the demo needs in a web page beside its own sources: a way for the page to end it as
// closing its window does elsewhere. The quit request joins SDL's queue, and the frame loop ends
// through its usual teardown; the page then starts the demo again with other images.
#include <zorv/CSDL.h>

#include <emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE void ZorvStop()
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    gSDL.PushEvent(&quit);
}
