// SPDX-License-Identifier: Zlib
// tga_convert: reads a TGA picture with the toolkit and writes it as TGA, PNG or raw RGBA, or
// prints what its header says. Files fail as the toolkit fails: one line, status 1.
#include "Arguments.h"

#include <zorv/CTga.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Parses the command line, then either prints a header's fields or loads one TGA picture into an
// array of CColor and hands it to a single writer. main settles the format and refuses bad usage
// before it touches a file. WriteRgba and WritePng write through gFile; the latter lends its
// handle to libpng, whose callbacks write and fail through it.
const char kUsage[] = "usage: tga_convert [--format tga|png|rgba] [--rle] input.tga output\n"
                      "       tga_convert --info input.tga\n";

const char kHelp[] = "Reads a TGA picture (colour-mapped, true-colour or grey; raw or run-length encoded; 8, 16, 24\n"
                     "or 32 bits per pixel; any origin) and writes it in another form.\n"
                     "\n"
                     "Options:\n"
                     "  -f, --format FORMAT  the output's form: tga, png or rgba. Without it, the output's\n"
                     "                       extension decides (.tga, .png, .rgba, in any case).\n"
                     "      --rle            write a TGA output run-length encoded (image type 10)\n"
                     "      --info           print the fields of the input's header instead of converting\n"
                     "  -h, --help           print this help and exit\n"
                     "      --version        print the version and exit\n"
                     "\n"
                     "Output forms:\n"
                     "  tga   32-bit true colour with 8 alpha bits, rows from the bottom up; uncompressed\n"
                     "        (image type 2) unless --rle is given\n"
                     "  png   8-bit RGBA\n"
                     "  rgba  the width and the height as unsigned 32-bit little-endian integers, then each pixel's\n"
                     "        red, green, blue and alpha bytes, top row first, each row left to right\n"
                     "\n"
                     "An output that exists is replaced only once the new file is complete.\n"
                     "Exit status: 0 when done, 1 when a file cannot be read or written (one line on standard\n"
                     "output says which and why), 2 for a usage error.\n";

enum class Format
{
    // Stands both for a name that matches no form and, in main, for no format chosen yet.
    Unknown,
    Tga,
    Png,
    Rgba,
};

Format FormatNamed(std::string name)
{
    // Only ASCII letters are folded, whatever the locale: "PnG" becomes "png", and UTF-8 bytes
    // stay as they are.
    for (char& c : name)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name == "tga")
        return Format::Tga;
    if (name == "png")
        return Format::Png;
    if (name == "rgba")
        return Format::Rgba;
    return Format::Unknown;
}

Format FormatOfExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "out.v2/picture" the dot is at 3 and
    // the slash at 6, so there is no extension. Both kinds of slash count on every system.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::Unknown;
    return FormatNamed(path.substr(dot + 1));
}

// Never returns, so the code after a check in main can rely on what was checked. Usage goes to
// standard error with status 2, apart from file failures, which use standard output and status 1.
[[noreturn]] void UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tga_convert: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

const char* TypeName(uint8_t imageType)
{
    // Clearing the run-length bit lets one case serve both encodings: 10 becomes 2, true colour.
    // Whatever is neither colour-mapped nor true colour is called grey.
    switch (imageType & ~tga::kRunLengthBit)
    {
    case tga::kColorMapped:
        return "colour-mapped";
    case tga::kTrueColor:
        return "true colour";
    default:
        return "grey";
    }
}

void PrintInfo(const char* path)
{
    TgaHeader header;
    gTga.LoadHeader(path, &header);
    const bool runLength = (header.imageType & tga::kRunLengthBit) != 0;
    std::printf("type:       %d, %s, %s\n", header.imageType, TypeName(header.imageType),
                runLength ? "run-length encoded" : "uncompressed");
    std::printf("size:       %d x %d\n", header.width, header.height);
    std::printf("depth:      %d bits per pixel\n", header.pixelDepth);
    std::printf("origin:     %s %s (rows %s, pixels %s)\n", header.bottomUp ? "bottom" : "top",
                header.rightToLeft ? "right" : "left", header.bottomUp ? "bottom to top" : "top to bottom",
                header.rightToLeft ? "right to left" : "left to right");
    // Both fields must be zero for "none". A true-colour or grey file may still carry a map, which
    // is then listed as not used.
    if (header.colorMapType == 0 && header.colorMapLength == 0)
        std::printf("colour map: none\n");
    else
        std::printf("colour map: %d entries of %d bits, the first for index %d%s\n", header.colorMapLength,
                    header.colorMapDepth, header.colorMapStart,
                    (header.imageType & ~tga::kRunLengthBit) == tga::kColorMapped ? "" : "; not used");
    std::printf("alpha bits: %d\n", header.alphaBits);
    std::printf("image ID:   %d bytes\n", header.idLength);
}

void WriteRgba(const char* path, int width, int height, const CColor* pixels)
{
    FileHandle* file = gFile.Open(path, "wb");
    gFile.WriteU32(file, uint32_t(width));
    gFile.WriteU32(file, uint32_t(height));
    // The product is taken in size_t, since 65535 x 65535 pixels would overflow an int. An empty
    // picture leaves just the 8 bytes of width and height; one of 2 x 3 makes 8 + 24 = 32 bytes.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        gFile.WriteU8(file, pixels[i].r);
        gFile.WriteU8(file, pixels[i].g);
        gFile.WriteU8(file, pixels[i].b);
        gFile.WriteU8(file, pixels[i].a);
    }
    gFile.Close(file);
}

// libpng's calls back into the file service, which checks every write; libpng's own failures
// end the program the same way, and its warnings say nothing.
void PngWrite(png_structp png, png_bytep data, size_t size)
{
    FileHandle* file = static_cast<FileHandle*>(png_get_io_ptr(png));
    for (size_t done = 0; done < size;)
    {
        // Write takes its length as an int, so a larger buffer goes out in pieces of at most 1
        // GiB, which fit.
        const int piece = int(std::min<size_t>(size - done, size_t(1) << 30));
        gFile.Write(file, data + done, piece);
        done += size_t(piece);
    }
}
// Empty rather than null: given no flush function, libpng may use its own, which takes the io
// pointer for a C FILE.
void PngFlush(png_structp) {}
[[noreturn]] void PngFailed(png_structp png, png_const_charp)
{
    // libpng requires that an error function not return. The handle comes from the error pointer,
    // set when the write struct is created, so this works even before png_set_write_fn has run.
    gFile.Error("Error while writing file", static_cast<FileHandle*>(png_get_error_ptr(png)));
}
// Given in place of null, which would let libpng print warnings to standard error.
void PngWarned(png_structp, png_const_charp) {}

// 8-bit RGBA, encoded row by row: beside the image, memory for one row.
void WritePng(const char* path, int width, int height, const CColor* pixels)
{
    // Allocated before the file is opened, so running out of memory here, which main catches,
    // leaves no handle open.
    std::vector<png_byte> row(size_t(width) * 4);
    FileHandle* file = gFile.Open(path, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, file, PngFailed, PngWarned);
    // A failure of either creation leaves info null, so one check covers both.
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr)
        gFile.Error("Error while writing file", file);
    png_set_write_fn(png, file, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
    {
        const CColor* from = pixels + size_t(y) * size_t(width);
        for (size_t x = 0; x < size_t(width); ++x)
        {
            // Copied member by member, so the PNG's byte order does not depend on how CColor lays
            // out its members.
            row[4 * x] = from[x].r;
            row[4 * x + 1] = from[x].g;
            row[4 * x + 2] = from[x].b;
            row[4 * x + 3] = from[x].a;
        }
        png_write_row(png, row.data());
    }
    // Still writes the closing chunk through PngWrite, so it must come before Close. Null means no
    // further metadata follows the pixels.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    gFile.Close(file);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    Format format = Format::Unknown;
    bool runLength = false;
    bool info = false;
    std::vector<std::string> paths;
    // Turned off by "--", after which even "--rle" is a path. A lone "-" is a path in any case.
    bool options = true;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& arg = arguments[i];
        // Acts at once: later arguments are not looked at, but a mistake before this one has
        // already ended the run.
        if (options && (arg == "-h" || arg == "--help"))
        {
            std::printf("%s\n%s", kUsage, kHelp);
            return Printed("tga_convert");
        }
        if (options && arg == "--version")
        {
            std::printf("tga_convert (Zorv) %s\n", ZORV_VERSION);
            return Printed("tga_convert");
        }
        if (options && arg == "--")
            options = false;
        else if (options && arg == "--rle")
            runLength = true;
        else if (options && arg == "--info")
            info = true;
        else if (options && (arg == "-f" || arg == "--format" || arg.rfind("--format=", 0) == 0))
        {
            std::string name;
            // The prefix has 9 characters, so "--format=png" leaves "png". In the separate form
            // the next argument is taken whatever it is: "-f --rle" fails as an unknown format. A
            // repeated option overrides the earlier one.
            if (arg.rfind("--format=", 0) == 0)
                name = arg.substr(9);
            else if (i + 1 < arguments.size())
                name = arguments[++i];
            if (name.empty())
                UsageError((arg == "-f" ? arg : std::string("--format")) + " needs a format: tga, png or rgba");
            format = FormatNamed(name);
            if (format == Format::Unknown)
                UsageError("unknown format '" + name + "': use tga, png or rgba");
        }
        else if (options && arg.size() > 1 && arg[0] == '-')
            UsageError("unknown option '" + arg + "'");
        else if (paths.size() < 2)
            paths.push_back(arg);
        else
            UsageError("too many arguments");
    }

    if (info)
    {
        // Checked after the loop, so the order of the options makes no difference.
        if (paths.size() != 1 || runLength || format != Format::Unknown)
            UsageError("--info takes one input and no other option");
        PrintInfo(paths[0].c_str());
        return Printed("tga_convert");
    }
    // A third path was refused in the loop, so there are none or one here.
    if (paths.size() != 2)
        UsageError(paths.empty() ? "no input and output given" : "no output given");
    const char* input = paths[0].c_str();
    const char* output = paths[1].c_str();
    // An explicit format wins over the extension: "--format rgba" with "out.png" writes raw RGBA.
    if (format == Format::Unknown)
        format = FormatOfExtension(output);
    if (format == Format::Unknown)
        UsageError(std::string("cannot tell the output's form from '") + output +
                   "': name it .tga, .png or .rgba, or give --format");
    // Comes after the extension has been tried, so "--rle in.tga out.png" is refused too.
    if (runLength && format != Format::Tga)
        UsageError("--rle is for TGA output");

    int width;
    int height;
    // Owns the array that Load returns until main ends; the writers only borrow it.
    const std::unique_ptr<CColor[]> pixels(gTga.Load(input, &width, &height));
    switch (format)
    {
    case Format::Tga:
        gTga.Save(output, width, height, pixels.get(), runLength ? kTgaRunLength : kTgaUncompressed);
        break;
    case Format::Png:
        // PNG allows no zero width or height. Testing before WritePng opens the output leaves an
        // existing file alone.
        if (width == 0 || height == 0)
        {
            std::printf("%s : %s\n", output, "A PNG cannot hold an empty picture");
            return 1;
        }
        try
        {
            WritePng(output, width, height, pixels.get());
        }
        catch (const std::bad_alloc&)
        {
            std::printf("%s : %s\n", output, "Out of memory");
            return 1;
        }
        break;
    // Only Rgba gets here, since Unknown ended in a usage error above.
    default:
        WriteRgba(output, width, height, pixels.get());
        break;
    }
    return 0;
}
