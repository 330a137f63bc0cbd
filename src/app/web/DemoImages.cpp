// SPDX-License-Identifier: Zlib
// The demo's images on a web page. The demo starts with the samples packed beside it; from then on
// the page hands it the pictures chosen there, between two frames, through the functions below,
// and the next frame shows them. A picture is read from memory by tga_convert's readers, every
// kind that gCodecs reads, so that it lights as on the desktop. One of another size than the frame
// is made to fill it as tga_convert --fit 640x480 makes it, and a light map as --fit 640x480
// --light makes one; or, where the page asks, it is shown at its own size from the top-left
// corner, as the desktop demo shows it. A picture that fails leaves the images as they were, and
// its line is the page's to show.
#include "app/DemoImages.h"

#include "base/Exit.h"
#include "base/Failure.h"
#include <zorv/CCodecs.h>
#include <zorv/CFile.h>
#include <zorv/CScreen.h>
#include <zorv/Fit.h>

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

// The frame, which main's window has.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// The two pictures, as the page numbers them.
enum Which
{
    kBackground = 0,
    kLight = 1,
};

struct Free
{
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// A picture as it was chosen: its file's bytes, from which its image is made again where the page
// changes how pictures are shown, and the name that its lines give.
struct Chosen
{
    std::unique_ptr<uint8_t, Free> bytes;
    size_t size = 0;
    std::string name;
};

DemoImages* gImages = nullptr;
Chosen gChosen[2];
bool gOwnSize = false;
// The lines of the last call that failed.
std::string gLines;

// The image that the frame loop lights of a chosen picture, shown at its own size or fitted.
Error Make(const Chosen& chosen, bool ownSize, Image* shown)
{
    Scaling scaling;
    LoadOptions options;
    if (!ownSize)
    {
        // A JPEG is decoded no larger than the fitting needs, as tga_convert --fit decodes it.
        options.coverWidth = kFrameWidth;
        options.coverHeight = kFrameHeight;
    }
    options.scaling = &scaling;
    Image image;
    if (const Error error =
            gCodecs.TryLoadMemory(chosen.bytes.get(), chosen.size, chosen.name.c_str(), &image, options))
        return error;
    // scaling has the size that the file stores, whatever size it was decoded at.
    if (!ownSize && (scaling.width != kFrameWidth || scaling.height != kFrameHeight))
    {
        if (image.width == 0 || image.height == 0)
            return MakeError(ErrorKind::kSize, "", chosen.name.c_str(), "An empty picture fits no size");
        Image fitted;
        if (TryFit(image, kFrameWidth, kFrameHeight, &fitted, &scaling))
            return MakeError(ErrorKind::kMemory, "", chosen.name.c_str(), "Out of memory");
        image = std::move(fitted);
    }
    *shown = std::move(image);
    return Error();
}

// Puts the image of the picture in place of the one shown as which, or leaves that as it was.
Error Place(Which which, const Chosen& chosen)
{
    Image image;
    if (const Error error = Make(chosen, gOwnSize, &image))
        return error;
    (which == kBackground ? gImages->background : gImages->light) = std::move(image);
    return Error();
}

// A sample's bytes, from the file that the page's program has packed.
Chosen ReadSample(const char* path)
{
    FileHandle* file = gFile.Open(path, "rb");
    Chosen chosen;
    chosen.size = size_t(gFile.BytesLeft(file));
    chosen.bytes.reset(static_cast<uint8_t*>(std::malloc(chosen.size == 0 ? 1 : chosen.size)));
    if (!chosen.bytes)
        Fail("", path, "Out of memory");
    gFile.Read(file, chosen.bytes.get(), int(chosen.size));
    gFile.Close(file);
    chosen.name = path;
    return chosen;
}

} // namespace

void LoadDemoImages(DemoImages& images)
{
    gImages = &images;
    for (const Which which : {kBackground, kLight})
    {
        Chosen sample = ReadSample(which == kBackground ? "background.tga" : "light.tga");
        if (const Error error = Place(which, sample))
            Fail(error);
        gChosen[which] = std::move(sample);
    }
}

// What the page calls, between two frames.
extern "C" {

// Shows size bytes at bytes, a file that the page has read, as the background (which 0) or the
// light map (which 1) from the next frame on: 0 where it does, else the kind of failure
// (ErrorKind), whose line ZorvLines gives, and the demo goes on as it was. bytes come from malloc
// and are the program's to free; name is the file's, which its lines give.
EMSCRIPTEN_KEEPALIVE int ZorvChoose(int which, uint8_t* bytes, size_t size, const char* name)
{
    Chosen chosen;
    chosen.bytes.reset(bytes);
    chosen.size = size;
    chosen.name = name;
    if (which != kBackground && which != kLight)
        return int(ErrorKind::kOpen);
    if (const Error error = Place(Which(which), chosen))
    {
        gLines = error.line;
        return int(error.kind);
    }
    gChosen[which] = std::move(chosen);
    return int(ErrorKind::kNone);
}

// Shows the pictures at their own size from the top-left corner (own not 0), or fitted to the frame
// (own 0), made again from the files chosen: 0, else the kind of the first failure. A picture that
// fails stays as it was shown, and its line is among ZorvLines.
EMSCRIPTEN_KEEPALIVE int ZorvShowOwnSize(int own)
{
    gOwnSize = own != 0;
    ErrorKind first = ErrorKind::kNone;
    std::string lines;
    for (const Which which : {kBackground, kLight})
        if (const Error error = Place(which, gChosen[which]))
        {
            lines += (lines.empty() ? "" : "\n") + error.line;
            if (first == ErrorKind::kNone)
                first = error.kind;
        }
    if (first != ErrorKind::kNone)
        gLines = lines;
    return int(first);
}

// The lines of the last call that failed, one after the other, with no line end after the last.
EMSCRIPTEN_KEEPALIVE const char* ZorvLines() { return gLines.c_str(); }

// The frames lit so far. Between two calls of the page's the program lights whole frames: the
// last is whole in ZorvFrame.
EMSCRIPTEN_KEEPALIVE uint32_t ZorvFrames() { return gImages->frames; }

// The last frame lit: 640 x 480 colours, top row first, each blue, green, red, alpha.
EMSCRIPTEN_KEEPALIVE const CColor* ZorvFrame() { return gScreen.pixels; }

} // extern "C"
