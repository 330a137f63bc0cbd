// SPDX-License-Identifier: Zlib
// The TGA reader's recoverable twins: every refusal as an Error with the fatal call's line, from a
// file, from memory and from a reader of the caller's; the same pixels from each; limits per load;
// and a program that goes on after each failure.
#include "TgaReadCases.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The image of TryLoad, or its Error.
struct Tried
{
    Error error;
    Loaded loaded;
};

Loaded Packed(const Image& image)
{
    Loaded loaded;
    loaded.width = image.width;
    loaded.height = image.height;
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i)
        loaded.pixels.push_back(image.pixels[i].Packed());
    return loaded;
}

Tried FromFile(const std::string& path, const LoadLimits& limits = LoadLimits())
{
    Image image;
    Tried tried;
    tried.error = gTga.TryLoad(path.c_str(), &image, limits);
    tried.loaded = Packed(image);
    return tried;
}

Tried FromMemory(const Bytes& bytes, const char* name)
{
    FileHandle* file = nullptr;
    EXPECT_FALSE(gFile.TryOpenMemory(bytes.data(), bytes.size(), name, &file));
    Image image;
    Tried tried;
    tried.error = gTga.TryLoad(file, &image);
    tried.loaded = Packed(image);
    EXPECT_FALSE(gFile.TryClose(file));
    return tried;
}

// A reader of the caller's that gives the bytes in pieces of 1 to 7, as a network might.
struct Pieces
{
    const Bytes* bytes;
    size_t at;
};

size_t GivePieces(void* user, void* buffer, size_t size)
{
    Pieces* pieces = static_cast<Pieces*>(user);
    const size_t left = pieces->bytes->size() - pieces->at;
    const size_t piece = std::min({size, left, 1 + pieces->at % 7});
    // An empty file's bytes may have no address: memcpy takes none, even for 0 bytes.
    if (piece != 0)
        std::memcpy(buffer, pieces->bytes->data() + pieces->at, piece);
    pieces->at += piece;
    return piece;
}

Tried FromReader(const Bytes& bytes, const char* name)
{
    Pieces pieces{&bytes, 0};
    FileHandle* file = nullptr;
    EXPECT_FALSE(gFile.TryOpenReader(ReadCallbacks{GivePieces, &pieces}, name, &file));
    Image image;
    Tried tried;
    tried.error = gTga.TryLoad(file, &image);
    tried.loaded = Packed(image);
    EXPECT_FALSE(gFile.TryClose(file));
    return tried;
}

TEST(TgaRecover, EveryRefusalIsTheFatalLineAndTheProgramGoesOn)
{
    const Bytes good = Good().Whole();
    const std::string goodPath = WriteScratch("good.tga", good);
    for (const Refusal& refusal : Refusals())
    {
        SCOPED_TRACE(refusal.name);
        const std::string path = WriteScratch("refused.tga", refusal.bytes);
        const ErrorKind kind = refusal.tga ? ErrorKind::kFormat : ErrorKind::kRead;
        auto line = [&](const std::string& name) {
            return (refusal.tga ? "TGA " : "") + name + " : " + refusal.message;
        };
        const Tried file = FromFile(path);
        EXPECT_EQ(file.error.kind, kind);
        EXPECT_EQ(file.error.line, line(path));
        EXPECT_EQ(file.error.reason, 0);
        EXPECT_EQ(file.error.closing, "");
        EXPECT_EQ(file.loaded.width, 0) << "the image stays as it was";
        // The same refusal, with the name the caller gave, from memory and from a reader.
        for (const Tried& tried : {FromMemory(refusal.bytes, "memory.tga"), FromReader(refusal.bytes, "reader.tga")})
            EXPECT_EQ(tried.error.kind, kind);
        EXPECT_EQ(FromMemory(refusal.bytes, "memory.tga").error.line, line("memory.tga"));
        EXPECT_EQ(FromReader(refusal.bytes, "reader.tga").error.line, line("reader.tga"));
        // Nothing is left in the way of the next file.
        const Tried next = FromFile(goodPath);
        EXPECT_FALSE(next.error) << next.error.line;
        EXPECT_EQ(next.loaded.pixels, (std::vector<uint32_t>{A, B}));
    }
    const std::string missing = ScratchPath("missing.tga");
    const Tried none = FromFile(missing);
    EXPECT_EQ(none.error.kind, ErrorKind::kOpen);
    EXPECT_EQ(none.error.line, missing + " : Error while opening file");
    EXPECT_EQ(none.error.Reason(), "No such file or directory");
}

TEST(TgaRecover, EveryLayoutGivesTheSamePixelsFromAFileFromMemoryAndFromAReader)
{
    for (const Case& c : DecodeCases())
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file.Whole();
        const Tried file = FromFile(WriteScratch("layout.tga", bytes));
        ASSERT_FALSE(file.error) << file.error.line;
        EXPECT_EQ(file.loaded.width, c.width);
        EXPECT_EQ(file.loaded.pixels, c.pixels);
        for (const Tried& tried : {FromMemory(bytes, "memory.tga"), FromReader(bytes, "reader.tga")})
        {
            ASSERT_FALSE(tried.error) << tried.error.line;
            EXPECT_EQ(tried.loaded.width, file.loaded.width);
            EXPECT_EQ(tried.loaded.height, file.loaded.height);
            EXPECT_EQ(tried.loaded.pixels, file.loaded.pixels);
        }
    }
    // Large images: from memory, read ahead and sought back as a file is; from a reader, kept as a
    // pipe's are.
    for (bool rle : {false, true})
    {
        const Layout layout = PositionalFile(1024, 700, 24, rle, 0x00);
        const Bytes bytes = layout.file.Whole();
        for (const Tried& tried : {FromMemory(bytes, "memory.tga"), FromReader(bytes, "reader.tga")})
        {
            ASSERT_FALSE(tried.error) << tried.error.line;
            EXPECT_TRUE(tried.loaded.pixels == layout.expected);
        }
    }
}

TEST(TgaRecover, LimitsOfALoad)
{
    const Layout layout = PositionalFile(300, 200, 32, false, 0x20);
    const std::string path = WriteScratch("limited.tga", layout.file.Whole());
    struct
    {
        const char* name;
        LoadLimits limits;
        ErrorKind kind;
        const char* message;
    } const cases[] = {
        {"no limits", {}, ErrorKind::kNone, ""},
        {"just enough pixels", {60000, 0}, ErrorKind::kNone, ""},
        {"a pixel too many", {59999, 0}, ErrorKind::kSize, "Wrong size"},
        {"just enough bytes", {0, 60000 * 4}, ErrorKind::kNone, ""},
        {"too few bytes", {0, 60000 * 4 - 1}, ErrorKind::kMemory, "Out of memory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Tried tried = FromFile(path, c.limits);
        EXPECT_EQ(tried.error.kind, c.kind);
        if (c.kind == ErrorKind::kNone)
            EXPECT_TRUE(tried.loaded.pixels == layout.expected);
        else
            EXPECT_EQ(tried.error.line, "TGA " + path + " : " + c.message);
    }
}

TEST(TgaRecover, AFailedSaveReturnsItsLineAndLeavesTheOldFile)
{
    const std::string path = WriteScratch("old.tga", {1, 2, 3});
    const CColor pixels[2] = {CColor(1, 2, 3), CColor(4, 5, 6)};
    const Error tooWide = gTga.TrySave(path.c_str(), 70000, 1, pixels, kTgaUncompressed);
    EXPECT_EQ(tooWide.kind, ErrorKind::kSize);
    EXPECT_EQ(tooWide.line, "TGA " + path + " : Wrong size");
    EXPECT_EQ(ReadWhole(path), (Bytes{1, 2, 3}));
    const std::string folderless = ScratchPath("no-folder") + "/out.tga";
    const Error opening = gTga.TrySave(folderless.c_str(), 2, 1, pixels, kTgaRunLength);
    EXPECT_EQ(opening.kind, ErrorKind::kOpen);
    EXPECT_EQ(opening.line, folderless + " : Error while opening file");
    ASSERT_FALSE(gTga.TrySave(path.c_str(), 2, 1, pixels, kTgaRunLength));
    Image image;
    ASSERT_FALSE(gTga.TryLoad(path.c_str(), &image));
    EXPECT_EQ(image.At(1, 0), CColor(4, 5, 6));
}

} // namespace
