// SPDX-License-Identifier: Zlib
// A picture of any kind that tga_convert reads, told by its first bytes.
#include "Picture.h"

#include "io/Exit.h"

#include <zorv/CTga.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Tells a picture's kind by its first bytes and hands the open file to the matching decoder, with
// TGA as the fallback. Peek does not move the read position, so each decoder starts at the first
// byte.
const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
const uint8_t kBmpSignature[] = {'B', 'M'};

template <size_t N> bool Starts(const uint8_t* bytes, int count, const uint8_t (&signature)[N])
{
    // The count comes first: in a file shorter than the signature, the rest of the buffer is
    // unset.
    return count >= int(N) && std::memcmp(bytes, signature, N) == 0;
}

} // namespace

Picture LoadPicture(const char* path)
{
    FileHandle* file = gFile.Open(path, "rb");
    // None of the signatures can begin a TGA file, whose second byte is 0 or 1.
    uint8_t first[8];
    const int count = gFile.Peek(file, first, int(sizeof first));
    Picture picture;
    if (Starts(first, count, kPngSignature))
        picture = LoadPng(file);
    else if (Starts(first, count, kJpegSignature))
        picture = LoadJpeg(file);
    else if (Starts(first, count, kBmpSignature))
        picture = LoadBmp(file);
    else
        picture.pixels.reset(gTga.Load(file, &picture.width, &picture.height));
    gFile.Close(file);
    return picture;
}

// Returns less than length only where Peek finds nothing more. Read then asks just for what Peek
// saw, so a short file ends the loop instead of failing the read.
size_t ReadUpTo(FileHandle* file, void* buffer, size_t length)
{
    uint8_t* to = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length)
    {
        const int count = gFile.Peek(file, to + done, int(std::min<size_t>(length - done, 4096)));
        if (count == 0)
            break;
        gFile.Read(file, to + done, count);
        done += size_t(count);
    }
    return done;
}

void PictureError(const char* kind, const char* message, FileHandle* file)
{
    // The path belongs to the handle, so it is printed before Close.
    std::printf("%s %s : %s\n", kind, file->path, message);
    gFile.Close(file);
    EndProgram(1);
}
