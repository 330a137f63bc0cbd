// SPDX-License-Identifier: Zlib
// What the tests of many threads share: the files they load, each call that loads or saves one,
// and its outcome, which a run on many threads must give exactly as a run on one does.
#pragma once

#include "TestSupport.h"

#include <zorv/CCodecs.h>
#include <zorv/CTga.h>

#include <string>
#include <vector>

// One file that the loads read: written to a scratch path, and held in memory too.
struct LoadedFile
{
    std::string name;
    Bytes bytes;
    std::string path;
    // A TGA, which gTga reads too, not only gCodecs.
    bool tga;
    LoadOptions options;
};

// The files: photos of each kind and size, some of them large enough that a decoder keeps its
// rows before it allocates the image, turned by EXIF, decoded smaller; and bad ones, cut short,
// of a wrong format, beyond a load's limits, missing.
const std::vector<LoadedFile>& LoadedFiles();

// The ways a file is loaded, or its image saved and loaded back.
enum class Call
{
    kCodecsPath,
    kCodecsMemory,
    kCodecsReader, // a reader of the caller's, which gives the bytes in pieces
    kCodecsFatal,  // CCodecs::Load, of a file that it loads
    kTgaPath,
    kTgaMemory,
    kTgaReader,
    kTgaFatal, // CTga::Load, of a file that it loads
    kFit,      // the image fitted to 97 x 61
    kSaveTga,
    kSaveTgaRunLength,
    kSavePng,
    kSaveRefused, // a save into a folder that is not there
};
const char* NameOf(Call call);

// What a call gave: the line of its failure, or none, and the image.
struct Outcome
{
    std::string line;
    Image image;
};

// Runs the call on the file; a save writes to a path of its own, named by instance.
Outcome RunCall(const LoadedFile& file, Call call, const std::string& instance);
// Whether two outcomes are the same, line and pixels; where not, *why says how they differ.
bool SameOutcome(const Outcome& expected, const Outcome& got, std::string* why);
