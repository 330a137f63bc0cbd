// SPDX-License-Identifier: Zlib
// The files that the threads load, made once, and each call on one of them.
#include "ThreadLoads.h"

#include "PhotoFiles.h"

#include <zorv/Fit.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

Bytes Cut(Bytes bytes, size_t keep)
{
    bytes.resize(std::min(bytes.size(), keep));
    return bytes;
}

Bytes SavedTga(const Image& image, TgaEncoding encoding, const std::string& path)
{
    gTga.Save(path.c_str(), image.width, image.height, image.pixels.get(), encoding);
    return ReadWhole(path);
}

// A colour-mapped TGA of 8-bit indices into a map of 24-bit entries, top-down.
Bytes ColourMappedTga(int width, int height)
{
    TgaFixture tga;
    tga.colorMapType = 1;
    tga.imageType = tga::kColorMapped;
    tga.colorMapLength = 256;
    tga.colorMapDepth = 24;
    tga.width = uint16_t(width);
    tga.height = uint16_t(height);
    tga.pixelDepth = 8;
    tga.descriptor = 0x20;
    for (int k = 0; k < 256; ++k)
        tga.colorMap.insert(tga.colorMap.end(), {uint8_t(k), uint8_t(255 - k), uint8_t(k * 7)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tga.data.push_back(uint8_t((x / 5 + y * 3) % 256));
    return tga.Whole();
}

// PNG's signature and an IHDR of width x height, 8-bit RGBA, with nothing after it: a file that
// claims a huge image and ends.
Bytes ClaimingPng(uint32_t width, uint32_t height)
{
    Bytes png = PngOf(MakePhoto(1, 1, 0), false);
    // The IHDR's width and height follow the signature (8), its length (4) and its type (4);
    // its CRC follows them, which a reader checks: the file ends before it.
    for (int k = 0; k < 4; ++k)
    {
        png[16 + k] = uint8_t(width >> (24 - 8 * k));
        png[20 + k] = uint8_t(height >> (24 - 8 * k));
    }
    return Cut(png, 29);
}

std::vector<LoadedFile> MakeFiles()
{
    // Odd sizes throughout; those of more than 2^19 pixels are the large images, whose decoders
    // read ahead or keep their rows before the image is allocated.
    const Image photo = MakePhoto(1031, 769, 1);
    const Image turned = MakePhoto(389, 263, 2);
    const Image rgba = MakePhoto(1027, 513, 3, true);
    const Image interlaced = MakePhoto(441, 279, 4, true);
    const Image bmp = MakePhoto(529, 311, 5);
    const Image tga = MakePhoto(1033, 515, 6, true);
    const Image small = MakePhoto(317, 211, 7);
    const std::string made = ScratchPath("made.tga");
    const Bytes jpeg = JpegOf(photo, 90);
    const Bytes png = PngOf(rgba, false);
    const Bytes raw = SavedTga(tga, kTgaUncompressed, made);
    const Bytes runLength = SavedTga(tga, kTgaRunLength, made);
    std::remove(made.c_str());

    LoadOptions covering;
    covering.coverWidth = 160;
    covering.coverHeight = 120;
    LoadOptions fewPixels;
    fewPixels.limits.pixels = 100000;
    LoadOptions fewBytes;
    fewBytes.limits.bytes = 1 << 20;

    Bytes wrongTga = SavedTga(small, kTgaUncompressed, made);
    wrongTga[16] = 7; // the pixel depth
    std::remove(made.c_str());
    Bytes wrongBmp = BmpOf(small);
    wrongBmp[28] = 7; // the bits per pixel
    Bytes brokenJpeg = jpeg;
    // Past the headers, a stretch of the scan overwritten by a marker that no scan has.
    for (size_t k = jpeg.size() / 2; k < jpeg.size() / 2 + 64; k += 2)
    {
        brokenJpeg[k] = 0xFF;
        brokenJpeg[k + 1] = 0xC8;
    }

    std::vector<LoadedFile> files = {
        {"photo.jpg", jpeg, "", false, {}},
        {"turned.jpg", JpegOf(turned, 85, 6), "", false, {}},
        {"mirrored.jpg", JpegOf(small, 75, 2), "", false, {}},
        {"scaled.jpg", jpeg, "", false, covering},
        {"rgba.png", png, "", false, {}},
        {"interlaced.png", PngOf(interlaced, true), "", false, {}},
        {"photo.bmp", BmpOf(bmp), "", false, {}},
        {"raw.tga", raw, "", true, {}},
        {"run-length.tga", runLength, "", true, {}},
        {"24-bit.tga", Tga24Of(small), "", true, {}},
        {"colour-mapped.tga", ColourMappedTga(1021, 519), "", true, {}},
        {"cut-raw.tga", Cut(raw, raw.size() * 2 / 3), "", true, {}},
        {"cut-run-length.tga", Cut(runLength, runLength.size() / 2), "", true, {}},
        {"wrong.tga", wrongTga, "", true, {}},
        {"cut.png", Cut(png, png.size() / 2), "", false, {}},
        {"claims-huge.png", ClaimingPng(60000, 60000), "", false, {}},
        {"cut.jpg", Cut(jpeg, jpeg.size() * 3 / 5), "", false, {}},
        {"broken.jpg", brokenJpeg, "", false, {}},
        {"wrong.bmp", wrongBmp, "", false, {}},
        {"few-pixels.jpg", jpeg, "", false, fewPixels},
        {"few-bytes.tga", raw, "", true, fewBytes},
        {"few-bytes.png", png, "", false, fewBytes},
    };
    for (LoadedFile& file : files)
        file.path = WriteScratch(file.name, file.bytes);
    // Only a path can name a file that is not there.
    files.push_back({"missing.tga", {}, ScratchFolder() + "missing.tga", true, {}});
    return files;
}

// A reader of the caller's that gives the bytes in pieces of 1 to 4093, as a network might.
struct Pieces
{
    const Bytes* bytes;
    size_t at;
};

size_t GivePieces(void* user, void* buffer, size_t size)
{
    Pieces* pieces = static_cast<Pieces*>(user);
    const size_t piece = std::min({size, pieces->bytes->size() - pieces->at, 1 + pieces->at % 4093});
    std::memcpy(buffer, pieces->bytes->data() + pieces->at, piece);
    pieces->at += piece;
    return piece;
}

// The outcome of a call that has run: its Error, and the image it left. (The image is taken once
// the call is done, not while its arguments are.)
Outcome OutcomeOf(const Error& error, Image&& image)
{
    return {error ? error.line + (error.closing.empty() ? "" : " / " + error.closing) : "", std::move(image)};
}

// Loads through an open file: memory or a reader, named after the file's path, so that a failure's
// line is the line of a load from the path.
template <typename Load> Outcome FromHandle(const LoadedFile& file, bool reader, Load load)
{
    FileHandle* handle = nullptr;
    Pieces pieces{&file.bytes, 0};
    const Error opened = reader ? gFile.TryOpenReader(ReadCallbacks{GivePieces, &pieces}, file.path.c_str(), &handle)
                                : gFile.TryOpenMemory(file.bytes.data(), file.bytes.size(), file.path.c_str(), &handle);
    if (opened)
        return OutcomeOf(opened, Image());
    Image image;
    const Error error = load(handle, &image);
    const Error closed = gFile.TryClose(handle);
    return OutcomeOf(error ? error : closed, std::move(image));
}

Outcome SavedAndLoaded(const LoadedFile& file, Call call, const std::string& instance)
{
    Image image;
    if (const Error error = gCodecs.TryLoad(file.path.c_str(), &image, file.options))
        return OutcomeOf(error, Image());
    const bool png = call == Call::kSavePng;
    const std::string path = call == Call::kSaveRefused
                                 ? ScratchFolder() + "no-such-folder/" + file.name + ".tga"
                                 : ScratchFolder() + "saved-" + instance + (png ? ".png" : ".tga");
    const Error saved = png ? gCodecs.TrySavePng(path.c_str(), image)
                            : gTga.TrySave(path.c_str(), image.width, image.height, image.pixels.get(),
                                           call == Call::kSaveTgaRunLength ? kTgaRunLength : kTgaUncompressed);
    if (saved)
        return OutcomeOf(saved, Image());
    Image back;
    const Error loaded = gCodecs.TryLoad(path.c_str(), &back);
    Outcome outcome = OutcomeOf(loaded, std::move(back));
#ifndef _WIN32
    const std::vector<std::string> beside = LeftBeside(path);
    if (!beside.empty())
        outcome.line += " / left beside: " + beside.front();
#endif
    std::remove(path.c_str());
    return outcome;
}

} // namespace

const std::vector<LoadedFile>& LoadedFiles()
{
    static const std::vector<LoadedFile> files = MakeFiles();
    return files;
}

const char* NameOf(Call call)
{
    static const char* const kNames[] = {"codecs-path",  "codecs-memory", "codecs-reader", "codecs-fatal", "tga-path",
                                         "tga-memory",   "tga-reader",    "tga-fatal",     "fit",          "save-tga",
                                         "save-tga-rle", "save-png",      "save-refused"};
    return kNames[int(call)];
}

Outcome RunCall(const LoadedFile& file, Call call, const std::string& instance)
{
    const char* path = file.path.c_str();
    Image image;
    switch (call)
    {
    case Call::kCodecsPath:
    {
        const Error error = gCodecs.TryLoad(path, &image, file.options);
        return OutcomeOf(error, std::move(image));
    }
    case Call::kCodecsMemory:
    case Call::kCodecsReader:
        return FromHandle(file, call == Call::kCodecsReader, [&](FileHandle* handle, Image* loaded) {
            return gCodecs.TryLoad(handle, loaded, file.options);
        });
    case Call::kCodecsFatal:
        return {"", gCodecs.Load(path, file.options)};
    case Call::kTgaPath:
    {
        const Error error = gTga.TryLoad(path, &image, file.options.limits);
        return OutcomeOf(error, std::move(image));
    }
    case Call::kTgaMemory:
    case Call::kTgaReader:
        return FromHandle(file, call == Call::kTgaReader, [&](FileHandle* handle, Image* loaded) {
            return gTga.TryLoad(handle, loaded, file.options.limits);
        });
    case Call::kTgaFatal:
    {
        int width = 0, height = 0;
        CColor* pixels = gTga.Load(path, &width, &height);
        return {"", Image(pixels, width, height)};
    }
    case Call::kFit:
    {
        Scaling scaling;
        LoadOptions options = file.options;
        options.scaling = &scaling;
        if (const Error error = gCodecs.TryLoad(path, &image, options))
            return OutcomeOf(error, Image());
        Image fitted;
        const Error error = TryFit(image, 97, 61, &fitted, &scaling);
        return OutcomeOf(error, std::move(fitted));
    }
    default:
        return SavedAndLoaded(file, call, instance);
    }
}

bool SameOutcome(const Outcome& expected, const Outcome& got, std::string* why)
{
    if (expected.line != got.line)
    {
        *why = "the line \"" + got.line + "\" where one thread gave \"" + expected.line + "\"";
        return false;
    }
    if (expected.image.width != got.image.width || expected.image.height != got.image.height)
    {
        *why = std::to_string(got.image.width) + " x " + std::to_string(got.image.height) +
               " pixels where one thread gave " + std::to_string(expected.image.width) + " x " +
               std::to_string(expected.image.height);
        return false;
    }
    const size_t count = size_t(got.image.width) * size_t(got.image.height);
    for (size_t k = 0; k < count; ++k)
        if (expected.image.pixels[k] != got.image.pixels[k])
        {
            *why = "pixel " + std::to_string(k % size_t(got.image.width)) + ", " +
                   std::to_string(k / size_t(got.image.width)) + " differs from one thread's";
            return false;
        }
    return true;
}
