// SPDX-License-Identifier: Zlib
// tga_convert: reads a TGA, PNG, JPEG, BMP, WebP, GIF, HEIC or AVIF image and writes it as TGA, PNG or raw RGBA, fitted
// to a size or made a light map on the way if asked; or prints what a TGA header says. Files fail
// as the toolkit fails: one line, status 1.
#include <zorv/CCodecs.h>
#include <zorv/CTga.h>
#include <zorv/Fit.h>
#include <zorv/Light.h>

#include "base/Exit.h"
#include "io/FileSystem.h"
#include "tools/Arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Turns a command line into one Request and carries it out: print text, print a header's fields,
// or run a picture through load, fit, light and save. ParseArguments settles every usage question
// before a picture is opened, so Convert and PrintInfo take a request that is already consistent.
// Format::Unknown stands for "not given" while parsing and never leaves it in a conversion
// request. Usage errors go to standard error with status 2 through UsageError, which does not
// return, and the parsing code leans on that.
const char kUsage[] = "usage: tga_convert [--format tga|png|rgba] [--rle] [--fit WxH] [--light] input output\n"
                      "       tga_convert --info input.tga\n";

// Several facts here restate what the code below decides: the sizes that ParseSize takes, the
// names that FormatNamed knows and the byte layout that WriteRgba writes. A change to one of them
// needs the same change in this text.
const char kHelp[] = "Reads a picture and writes it in another form. The input's first bytes tell its kind, so that\n"
                     "a pipe such as /dev/stdin works too.\n"
                     "\n"
                     "Input forms:\n"
                     "  tga   colour-mapped, true-colour or grey; raw or run-length encoded; 8, 16, 24 or 32 bits\n"
                     "        per pixel; any origin\n"
                     "  png   every kind: grey, palette or colour, 1 to 16 bits a channel, with transparency,\n"
                     "        interlaced or not; text and the other chunks beside the picture are passed over\n"
                     "  jpeg  baseline or progressive; grey, colour, or CMYK and YCCK as Adobe writes them; turned\n"
                     "        upright as its first EXIF block says. Refused: damaged or missing data (which the\n"
                     "        decoder would fill with grey), more than 500 scans, 12-bit and lossless JPEG\n"
                     "  bmp   1, 4 or 8 bits through a palette, raw or run-length encoded (RLE8, RLE4), or 16, 24\n"
                     "        or 32 bits, with masks or not; every header from OS/2 1.x's (its palette as short as\n"
                     "        the file holds it) to Windows' of 124 bytes; top-down too. Refused: JPEG or PNG\n"
                     "        inside, other depths, run-length data that ends before the last pixel or that makes\n"
                     "        more than 1024 pixels a byte past the first million\n"
                     "  webp  lossy or lossless, with alpha; of an animation, the first frame on its canvas;\n"
                     "        turned upright as its EXIF chunk says\n"
                     "  gif   the first frame on its canvas, with its transparency, interlaced or not. Refused: a\n"
                     "        frame whose data ends before its last pixel\n"
                     "  heic, avif  the primary image in 8-bit colour, with alpha, turned as its boxes say\n"
                     "  WebP, GIF, HEIC and AVIF are read where the build has libwebp, giflib and libheif (the\n"
                     "  Windows and web builds have no libheif); elsewhere the line names the kind as not read.\n"
                     "  TIFF, PSD, JPEG XL, JPEG 2000 and QOI are named in the line, and not read.\n"
                     "  A picture of more than 65535 pixels on a side, more than a TGA holds, is refused, and a\n"
                     "  WebP, GIF, HEIC or AVIF of more than 1024 pixels a byte of its file past 16 million.\n"
                     "\n"
                     "Options:\n"
                     "  -f, --format FORMAT  the output's form: tga, png or rgba. Without it, the output's\n"
                     "                       extension decides (.tga, .png, .rgba, in any case).\n"
                     "      --rle            write a TGA output run-length encoded (image type 10)\n"
                     "      --fit WxH        scale and crop the picture to fill exactly W x H pixels: the largest\n"
                     "                       centred part of it of that shape, resampled with a Lanczos filter;\n"
                     "                       a JPEG is decoded only as large as that needs (640x480 for zorv)\n"
                     "      --light          make it a light map: each pixel its luminance, grey, so that bright\n"
                     "                       parts light\n"
                     "      --info           print the fields of the input's TGA header instead of converting\n"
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
                     "output says which and why), 2 for a usage error.\n"
                     "\n"
                     "For zorv:  tga_convert --fit 640x480 photo.jpg background.tga\n"
                     "           tga_convert --fit 640x480 --light lamp.png light.tga\n";

// Unknown has two uses: no format given yet, and a name that FormatNamed does not know.
enum class Format
{
    Unknown,
    Tga,
    Png,
    Rgba,
};

// Takes its argument by value, since it lowers the case in place. Only A to Z are folded, by
// arithmetic, so the locale plays no part: "PNG" becomes "png". The empty string matches no name
// and gives Unknown.
Format FormatNamed(std::string name)
{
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
    // A dot counts only after the last separator: in "out.d/picture" the dot at 3 lies before the
    // slash at 5 and belongs to the folder, so the form is Unknown. A path that ends in its dot
    // passes here, but then yields an empty name, which is Unknown too.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::Unknown;
    return FormatNamed(path.substr(dot + 1));
}

// Callers go on as if the problem were ruled out, for example by indexing paths[0] right after a
// check on the count, so this must never return.
[[noreturn]] void UsageError(const std::string& problem)
{
    std::fprintf(stderr, "tga_convert: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

const char* TypeName(uint8_t imageType)
{
    // Clearing the run-length bit lets the raw and encoded variants share a case: type 10 becomes
    // 2, true colour. Whatever is neither colour-mapped nor true colour is called grey.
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
    // Loaded before the first line is printed, so a header that cannot be read leaves no
    // half-finished listing.
    gTga.LoadHeader(path, &header);
    const bool runLength = (header.imageType & tga::kRunLengthBit) != 0;
    std::printf("type:       %d, %s, %s\n", header.imageType, TypeName(header.imageType),
                runLength ? "run-length encoded" : "uncompressed");
    std::printf("size:       %d x %d\n", header.width, header.height);
    std::printf("depth:      %d bits per pixel\n", header.pixelDepth);
    std::printf("origin:     %s %s (rows %s, pixels %s)\n", header.bottomUp ? "bottom" : "top",
                header.rightToLeft ? "right" : "left", header.bottomUp ? "bottom to top" : "top to bottom",
                header.rightToLeft ? "right to left" : "left to right");
    // "none" needs both fields to be zero, so a header that declares a map type or a length still
    // shows what it declares. A true-colour or grey image can carry a map as well; its line then
    // ends in "not used".
    if (header.colorMapType == 0 && header.colorMapLength == 0)
        std::printf("colour map: none\n");
    else
        std::printf("colour map: %d entries of %d bits, the first for index %d%s\n", header.colorMapLength,
                    header.colorMapDepth, header.colorMapStart,
                    (header.imageType & ~tga::kRunLengthBit) == tga::kColorMapped ? "" : "; not used");
    std::printf("alpha bits: %d\n", header.alphaBits);
    std::printf("image ID:   %d bytes\n", header.idLength);
}

void WriteRgba(const char* path, const Image& image)
{
    FileHandle* file = gFile.Open(path, "wb");
    // Two 32-bit sizes, then four bytes a pixel: a 640 x 480 picture makes 8 + 1228800 = 1228808
    // bytes.
    gFile.WriteU32(file, uint32_t(image.width));
    gFile.WriteU32(file, uint32_t(image.height));
    // Each side is widened before multiplying, because 65535 x 65535 = 4294836225 does not fit a
    // 32-bit int.
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i)
    {
        const CColor c = image.pixels[i];
        // Written channel by channel, so the order in the file does not depend on how CColor lies
        // in memory.
        gFile.WriteU8(file, c.r);
        gFile.WriteU8(file, c.g);
        gFile.WriteU8(file, c.b);
        gFile.WriteU8(file, c.a);
    }
    gFile.Close(file);
}

// "WxH" with each a size from 1 to 65535.
bool ParseSize(const std::string& text, int* width, int* height)
{
    const size_t x = text.find_first_of("xX");
    // The first non-digit must be the x itself, and only digits may follow it. That refuses signs,
    // spaces and a second x: "640x480x2" fails on the x after 480. An x at either end leaves a
    // side empty and is refused as well.
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || text.find_first_not_of("0123456789", 0) != x ||
        text.find_first_not_of("0123456789", x + 1) != std::string::npos)
        return false;
    // Five digits at most keep atoi far from overflow. Leading zeros count, so "00640x480" passes
    // and "000640x480" does not.
    if (x > 5 || text.size() - x - 1 > 5)
        return false;
    *width = std::atoi(text.substr(0, x).c_str());
    *height = std::atoi(text.substr(x + 1).c_str());
    // Five digits can still say 0 or 99999, hence the range check. Both results are already stored
    // by now, even when this returns false, so a caller must not use them after a failure.
    return *width >= 1 && *width <= tga::kMaxSize && *height >= 1 && *height <= tga::kMaxSize;
}

// What the command line asks for.
struct Request
{
    enum Action
    {
        kConvert,
        kInfo,
        kHelp,
        kVersion,
    };
    Action action = kConvert;
    Format format = Format::Unknown; // the output's: from --format, else from its extension
    bool runLength = false;
    bool light = false;
    // Zero can mean "no --fit" because ParseSize accepts nothing below 1. Both sides are set
    // together, so testing the width alone is enough.
    int fitWidth = 0; // 0 without --fit
    int fitHeight = 0;
    std::string input;
    std::string output;
};

// The request of the command line's arguments. A usage error ends the program with status 2 and
// the usage on standard error.
Request ParseArguments(const std::vector<std::string>& arguments)
{
    Request request;
    bool info = false;
    std::vector<std::string> paths;
    // Turned off by "--"; every later argument is then a path, even one that starts with a dash.
    bool options = true;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& arg = arguments[i];
        // Returns at once, so what follows is not examined, while a mistake before it has already
        // ended the program: "--help --bogus" prints the help, "--bogus --help" is a usage error.
        if (options && (arg == "-h" || arg == "--help"))
        {
            request.action = Request::kHelp;
            return request;
        }
        if (options && arg == "--version")
        {
            request.action = Request::kVersion;
            return request;
        }
        if (options && arg == "--")
            options = false;
        else if (options && arg == "--rle")
            request.runLength = true;
        else if (options && arg == "--info")
            info = true;
        else if (options && arg == "--light")
            request.light = true;
        else if (options && (arg == "--fit" || arg.rfind("--fit=", 0) == 0))
        {
            std::string size;
            // The value is either the rest after the six characters of "--fit=" or the whole next
            // argument, whatever that looks like: "--fit --light" reports '--light' as a bad size.
            // With neither, size stays empty and gets the message that asks for one. If the option
            // is repeated, the last value wins.
            if (arg.rfind("--fit=", 0) == 0)
                size = arg.substr(6);
            else if (i + 1 < arguments.size())
                size = arguments[++i];
            if (!ParseSize(size, &request.fitWidth, &request.fitHeight))
                UsageError(size.empty() ? "--fit needs a size: WxH, such as 640x480"
                                        : "--fit takes WxH, each from 1 to 65535, not '" + size + "'");
        }
        else if (options && (arg == "-f" || arg == "--format" || arg.rfind("--format=", 0) == 0))
        {
            std::string name;
            if (arg.rfind("--format=", 0) == 0)
                name = arg.substr(9);
            else if (i + 1 < arguments.size())
                name = arguments[++i];
            // arg still refers to the option itself, although i may have moved on to its value, so
            // the message can name the spelling used.
            if (name.empty())
                UsageError((arg == "-f" ? arg : std::string("--format")) + " needs a format: tga, png or rgba");
            request.format = FormatNamed(name);
            if (request.format == Format::Unknown)
                UsageError("unknown format '" + name + "': use tga, png or rgba");
        }
        else if (options && arg.size() > 1 && arg[0] == '-')
            UsageError("unknown option '" + arg + "'");
        else if (paths.size() < 2)
            paths.push_back(arg);
        else
            UsageError("too many arguments");
    }

    // Judged after the loop, so that --info may stand before or after the arguments it conflicts
    // with.
    if (info)
    {
        if (paths.size() != 1 || request.runLength || request.light || request.fitWidth != 0 ||
            request.format != Format::Unknown)
            UsageError("--info takes one input and no other option");
        request.action = Request::kInfo;
        request.input = paths[0];
        return request;
    }
    // The loop stops at a third path, so here there are none or one, and the message says which.
    if (paths.size() != 2)
        UsageError(paths.empty() ? "no input and output given" : "no output given");
    request.input = paths[0];
    request.output = paths[1];
    // The extension is consulted only without --format: "--format png in.bmp out.tga" writes a PNG
    // under the name out.tga.
    if (request.format == Format::Unknown)
        request.format = FormatOfExtension(request.output);
    if (request.format == Format::Unknown)
        UsageError("cannot tell the output's form from '" + request.output +
                   "': name it .tga, .png or .rgba, or give --format");
    // Has to follow the choice by extension; before it, a format left to the output's name would
    // still be Unknown and --rle would be refused for a .tga output.
    if (request.runLength && request.format != Format::Tga)
        UsageError("--rle is for TGA output");
    return request;
}

// Reads the input, changes it as asked and writes the output. Every failure ends the program with
// its line.
void Convert(const Request& request)
{
    const char* output = request.output.c_str();
    Scaling scaling;
    LoadOptions options;
    options.coverWidth = request.fitWidth;
    options.coverHeight = request.fitHeight;
    // Load and Fit share this one object through its address, so it must outlive both calls, and
    // Load must come first.
    options.scaling = &scaling;
    Image image = gCodecs.Load(request.input.c_str(), options);
    if (request.fitWidth != 0)
    {
        // A picture without pixels has no shape to crop from, so it is stopped before Fit with a
        // line that names the input.
        if (image.width == 0 || image.height == 0)
            Fail("", request.input.c_str(), "An empty picture fits no size");
        try
        {
            // The size asked for can be huge: 65535x65535 is 4294836225 pixels, about 17 GB at
            // four bytes each. Nothing further up catches bad_alloc, so without this handler the
            // program would terminate instead of ending with its one line.
            image = Fit(image, request.fitWidth, request.fitHeight, &scaling);
        }
        catch (const std::bad_alloc&)
        {
            Fail("", request.output.c_str(), "Out of memory");
        }
    }
    // Comes after the fit, so luminance is taken from the resampled pixels, and only for those
    // that are kept.
    if (request.light)
        MakeLight(image);
    switch (request.format)
    {
    case Format::Tga:
        gTga.Save(output, image.width, image.height, image.pixels.get(),
                  request.runLength ? kTgaRunLength : kTgaUncompressed);
        break;
    case Format::Png:
        gCodecs.SavePng(output, image);
        break;
    // Only Rgba arrives here, since ParseArguments lets no conversion through with Unknown.
    default:
        WriteRgba(output, image);
        break;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Standard input, output and error exist before anything is opened (on the null device where
    // they were closed), so that no file takes their numbers and a line never lands in one.
    filesystem::KeepStandardStreams();
    // Help, version and usage errors are all settled here or just below, before any picture is
    // opened.
    const Request request = ParseArguments(Utf8Arguments(argc, argv));
    switch (request.action)
    {
    case Request::kHelp:
        std::printf("%s\n%s", kUsage, kHelp);
        return Printed("tga_convert");
    case Request::kVersion:
        std::printf("tga_convert (Zorv) %s\n", ZORV_VERSION);
        return Printed("tga_convert");
    case Request::kInfo:
        PrintInfo(request.input.c_str());
        return Printed("tga_convert");
    default:
        Convert(request);
        // Reached only when the output has been written, since Convert ends the program itself on
        // a failure.
        return 0;
    }
}
