// SPDX-License-Identifier: Zlib
// Reads the boxes of a HEIF file that lead to the coded streams of its primary image: in the meta
// box, pitm (the primary item), iinf (each item's type), iref (the items each is made of, and its
// auxiliary images), iloc (where each item's data lies), iprp's ipco and ipma (the properties, and
// which item has which) and idat; then, in each HEVC or AV1 stream, the parameters that give its
// frame size, and in each grid and overlay the size of the image that it puts together.
// Every read is bounds-checked, and the work is linear in the file's size: the data of the items
// read may not add up to more bytes than the file has.
#include "codecs/HeifFrames.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t Tag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

struct Span
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

// Big-endian fields read in turn; a read past the end gives 0 and clears ok.
struct Cursor
{
    Span span;
    uint64_t at = 0;
    bool ok = true;

    uint64_t Big(int count)
    {
        if (span.size - at < uint64_t(count))
        {
            ok = false;
            at = span.size;
            return 0;
        }
        const uint64_t value = ReadBig(span.data + at, count);
        at += uint64_t(count);
        return value;
    }
    Span Rest() const { return {span.data + at, span.size - at}; }
};

// A box of the ISO base media format: its type and what follows its header.
struct Box
{
    uint32_t type = 0;
    Span payload;
};

// The boxes that fill span, in order; false where one does not fit in it, unless the boxes need not
// fill it (a file's top level, where what follows the last whole box is left to the file's reader).
bool Children(Span span, std::vector<Box>* boxes, bool filled = true)
{
    for (uint64_t at = 0; at < span.size;)
    {
        const uint64_t left = span.size - at;
        if (left < 8)
            return !filled;
        const uint8_t* p = span.data + at;
        uint64_t size = ReadBig(p, 4), header = 8;
        if (size == 1)
        {
            if (left < 16)
                return !filled;
            size = ReadBig(p + 8, 8);
            header = 16;
        }
        else if (size == 0)
            size = left;
        if (size < header || size > left)
            return !filled;
        boxes->push_back({uint32_t(ReadBig(p + 4, 4)), {p + header, size - header}});
        at += size;
    }
    return true;
}

// The one box of a type among boxes: false where there are two, which a reader might take apart.
bool Single(const std::vector<Box>& boxes, uint32_t type, const Box** found)
{
    *found = nullptr;
    for (const Box& box : boxes)
        if (box.type == type)
        {
            if (*found != nullptr)
                return false;
            *found = &box;
        }
    return true;
}

// A full box's version, and the cursor after its version and flags.
int FullBox(const Box& box, Cursor* cursor, uint32_t* flags = nullptr)
{
    *cursor = Cursor{box.payload};
    const int version = int(cursor->Big(1));
    const uint32_t bits = uint32_t(cursor->Big(3));
    if (flags != nullptr)
        *flags = bits;
    return version;
}

// The bytes of an item's extents, read in turn as one stream.
class Stream
{
  public:
    explicit Stream(std::vector<Span> parts) : parts_(std::move(parts))
    {
        for (const Span& part : parts_)
            left_ += part.size;
    }
    uint64_t Left() const { return left_; }

    // Copies count bytes to out (or skips them where out is null); false where fewer are left.
    bool Take(uint8_t* out, uint64_t count)
    {
        if (count > left_)
            return false;
        left_ -= count;
        while (count > 0)
        {
            const Span& part = parts_[part_];
            const uint64_t here = std::min(count, part.size - at_);
            if (out != nullptr)
            {
                std::memcpy(out, part.data + at_, size_t(here));
                out += here;
            }
            count -= here;
            at_ += here;
            if (at_ == part.size)
            {
                ++part_;
                at_ = 0;
            }
        }
        return true;
    }

    bool Big(int count, uint64_t* value)
    {
        uint8_t bytes[8];
        if (!Take(bytes, uint64_t(count)))
            return false;
        *value = ReadBig(bytes, count);
        return true;
    }

  private:
    std::vector<Span> parts_;
    size_t part_ = 0;
    uint64_t at_ = 0, left_ = 0;
};

// Bits read in turn, the highest of each byte first; a read past the end gives 0 and clears ok.
struct Bits
{
    const std::vector<uint8_t>& bytes;
    uint64_t at = 0;
    bool ok = true;

    uint64_t Read(int count)
    {
        uint64_t value = 0;
        for (int k = 0; k < count; ++k)
        {
            if (at >= 8 * uint64_t(bytes.size()))
            {
                ok = false;
                return 0;
            }
            value = value << 1 | ((bytes[size_t(at >> 3)] >> (7 - (at & 7))) & 1);
            ++at;
        }
        return value;
    }
    void Skip(int count)
    {
        at += uint64_t(count);
        if (at > 8 * uint64_t(bytes.size()))
            ok = false;
    }

    // HEVC's ue(v): leading zeros, a one, and as many bits again.
    uint64_t Golomb()
    {
        int zeros = 0;
        while (ok && Read(1) == 0)
            ++zeros;
        if (zeros > 31)
            ok = false;
        return ok ? (uint64_t(1) << zeros) - 1 + Read(zeros) : 0;
    }

    // AV1's uvlc(), which saturates where HEVC's ue(v) would fail.
    void SkipUvlc()
    {
        int zeros = 0;
        while (ok && Read(1) == 0)
            ++zeros;
        if (zeros < 32)
            Skip(zeros);
    }
};

// The bytes of a parameter set, at most what its size fields need, that a stream gives.
constexpr uint64_t kParameterBytes = 1024;

class Check
{
  public:
    Check(uint64_t width, uint64_t height) : width_(Padded(width)), height_(Padded(height)) {}
    HeifFrames Result() const { return result_; }
    void Unreadable()
    {
        if (result_ == HeifFrames::kWithin)
            result_ = HeifFrames::kUnreadable;
    }
    void Frame(uint64_t width, uint64_t height)
    {
        const bool fits = (width <= width_ && height <= height_) || (width <= height_ && height <= width_);
        if (!fits)
            result_ = HeifFrames::kTooLarge;
    }

    // An HEVC NAL unit: a sequence parameter set of the base layer gives its frame's size.
    void HevcUnit(const std::vector<uint8_t>& unit)
    {
        if (unit.size() < 2 || (unit[0] >> 1 & 63) != 33 || ((unit[0] & 1) << 5 | unit[1] >> 3) != 0)
            return;
        // The payload without its emulation prevention bytes (a 3 after two zeros).
        std::vector<uint8_t> payload;
        int zeros = 0;
        for (size_t k = 2; k < unit.size(); ++k)
        {
            if (zeros >= 2 && unit[k] == 3)
            {
                zeros = 0;
                continue;
            }
            zeros = unit[k] == 0 ? zeros + 1 : 0;
            payload.push_back(unit[k]);
        }
        Bits bits{payload};
        bits.Skip(4); // sps_video_parameter_set_id
        const int subLayers = int(bits.Read(3));
        bits.Skip(1); // sps_temporal_id_nesting_flag
        // profile_tier_level: the general profile (88 bits) and level (8), then each sub-layer's.
        bits.Skip(96);
        bool profile[8] = {}, level[8] = {};
        for (int k = 0; k < subLayers; ++k)
        {
            profile[k] = bits.Read(1) != 0;
            level[k] = bits.Read(1) != 0;
        }
        if (subLayers > 0)
            bits.Skip(2 * (8 - subLayers));
        for (int k = 0; k < subLayers; ++k)
            bits.Skip((profile[k] ? 88 : 0) + (level[k] ? 8 : 0));
        bits.Golomb();          // sps_seq_parameter_set_id
        if (bits.Golomb() == 3) // chroma_format_idc
            bits.Skip(1);       // separate_colour_plane_flag
        const uint64_t width = bits.Golomb(), height = bits.Golomb();
        if (!bits.ok)
            return Unreadable();
        Frame(width, height);
    }

    // An AV1 OBU: a sequence header gives the largest frame of its stream.
    void Av1Unit(const std::vector<uint8_t>& unit)
    {
        if (unit.empty() || (unit[0] >> 3 & 15) != 1)
            return;
        const size_t header = (unit[0] & 4) != 0 ? 2 : 1;
        const std::vector<uint8_t> payload(unit.begin() + std::ptrdiff_t(std::min(header, unit.size())), unit.end());
        Bits bits{payload};
        bits.Skip(3); // seq_profile
        bits.Skip(1); // still_picture
        if (bits.Read(1) != 0)
            bits.Skip(5); // reduced_still_picture_header: seq_level_idx
        else
        {
            bool decoderModel = false;
            int delayBits = 0;
            if (bits.Read(1) != 0) // timing_info_present_flag
            {
                bits.Skip(64); // num_units_in_display_tick, time_scale
                if (bits.Read(1) != 0)
                    bits.SkipUvlc(); // num_ticks_per_picture_minus_1
                decoderModel = bits.Read(1) != 0;
                if (decoderModel)
                {
                    delayBits = int(bits.Read(5)) + 1;
                    bits.Skip(32 + 5 + 5);
                }
            }
            const bool displayDelay = bits.Read(1) != 0;
            const int points = int(bits.Read(5)) + 1;
            for (int k = 0; k < points && bits.ok; ++k)
            {
                bits.Skip(12); // operating_point_idc
                if (bits.Read(5) > 7)
                    bits.Skip(1); // seq_tier
                if (decoderModel && bits.Read(1) != 0)
                    bits.Skip(2 * delayBits + 1);
                if (displayDelay && bits.Read(1) != 0)
                    bits.Skip(4);
            }
        }
        const int widthBits = int(bits.Read(4)) + 1, heightBits = int(bits.Read(4)) + 1;
        const uint64_t width = bits.Read(widthBits) + 1, height = bits.Read(heightBits) + 1;
        if (!bits.ok)
            return Unreadable();
        Frame(width, height);
    }

  private:
    // A side rounded up to 64, or a phone's tile of 512, which may pass both sides of a small image.
    static uint64_t Padded(uint64_t side) { return std::max<uint64_t>((side + 63) / 64 * 64, 512); }

    uint64_t width_, height_;
    HeifFrames result_ = HeifFrames::kWithin;
};

// Takes a unit of size bytes from the stream into unit, or its first kParameterBytes, the rest
// skipped.
bool TakeUnit(Stream* stream, uint64_t size, std::vector<uint8_t>* unit)
{
    if (size > stream->Left())
        return false;
    unit->resize(size_t(std::min(size, kParameterBytes)));
    return stream->Take(unit->data(), unit->size()) && stream->Take(nullptr, size - unit->size());
}

// The NAL units of an hvc1 item's data, each after its size in lengthSize bytes; false where the
// data does not divide into them.
bool HevcItem(Stream stream, int lengthSize, Check* check)
{
    std::vector<uint8_t> unit;
    while (stream.Left() > 0)
    {
        uint64_t size = 0;
        if (!stream.Big(lengthSize, &size) || !TakeUnit(&stream, size, &unit))
            return false;
        check->HevcUnit(unit);
    }
    return true;
}

// The OBUs of an av01 item's data or an av1C box: each a header, its size where the header says it
// has one (LEB128), and its payload; one without a size runs to the end.
void Av1Units(Stream stream, Check* check)
{
    std::vector<uint8_t> unit;
    while (stream.Left() > 0)
    {
        uint8_t header[2] = {};
        if (!stream.Take(header, 1))
            return check->Unreadable();
        const bool extension = (header[0] & 4) != 0, sized = (header[0] & 2) != 0;
        if (extension && !stream.Take(header + 1, 1))
            return check->Unreadable();
        uint64_t size = stream.Left();
        if (sized)
        {
            size = 0;
            for (int k = 0;; ++k)
            {
                uint8_t byte = 0;
                if (k == 8 || !stream.Take(&byte, 1))
                    return check->Unreadable();
                size |= uint64_t(byte & 127) << (7 * k);
                if ((byte & 128) == 0)
                    break;
            }
        }
        std::vector<uint8_t> payload;
        if (!TakeUnit(&stream, size, &payload))
            return check->Unreadable();
        unit.assign(header, header + (extension ? 2 : 1));
        unit.insert(unit.end(), payload.begin(), payload.end());
        check->Av1Unit(unit);
    }
}

// The NAL units of an hvcC box, in the arrays that follow its 22 bytes of configuration.
void HevcConfiguration(Span box, Check* check)
{
    Cursor cursor{box};
    cursor.Big(22);
    const uint64_t arrays = cursor.Big(1);
    for (uint64_t a = 0; a < arrays && cursor.ok; ++a)
    {
        cursor.Big(1); // array_completeness, NAL_unit_type
        const uint64_t units = cursor.Big(2);
        for (uint64_t u = 0; u < units && cursor.ok; ++u)
        {
            const uint64_t size = cursor.Big(2);
            if (!cursor.ok || size > cursor.span.size - cursor.at)
                return check->Unreadable();
            check->HevcUnit(std::vector<uint8_t>(box.data + cursor.at, box.data + cursor.at + size));
            cursor.at += size;
        }
    }
    if (!cursor.ok)
        check->Unreadable();
}

// A grid's or an overlay's data: its version and flags, for an overlay its canvas's colour, then
// the size of the image it makes, in 16 bits or (where its flags say so) 32.
void DerivedImage(Stream stream, bool overlay, Check* check)
{
    uint64_t flags = 0, width = 0, height = 0;
    if (!stream.Take(nullptr, 1) || !stream.Big(1, &flags) || !stream.Take(nullptr, overlay ? 8 : 2))
        return check->Unreadable();
    const int field = (flags & 1) != 0 ? 4 : 2;
    if (!stream.Big(field, &width) || !stream.Big(field, &height))
        return check->Unreadable();
    check->Frame(width, height);
}

struct Item
{
    uint32_t type = 0;
    std::vector<Span> extents;
    std::vector<uint32_t> properties; // indices into ipco, from 1
};

} // namespace

HeifFrames CheckHeifFrames(const uint8_t* data, uint64_t size, uint64_t width, uint64_t height)
{
    Check check(width, height);
    const Span file{data, size};
    std::vector<Box> top, meta, iprp, properties;
    const Box *metaBox = nullptr, *pitm = nullptr, *iinf = nullptr, *iloc = nullptr, *iref = nullptr,
              *iprpBox = nullptr, *ipco = nullptr, *idat = nullptr;
    if (!Children(file, &top, false) || !Single(top, Tag("meta"), &metaBox) || metaBox == nullptr ||
        metaBox->payload.size < 4 || !Children({metaBox->payload.data + 4, metaBox->payload.size - 4}, &meta) ||
        !Single(meta, Tag("pitm"), &pitm) || pitm == nullptr || !Single(meta, Tag("iref"), &iref) ||
        !Single(meta, Tag("iinf"), &iinf) || !Single(meta, Tag("iloc"), &iloc) ||
        !Single(meta, Tag("iprp"), &iprpBox) || !Single(meta, Tag("idat"), &idat) || iinf == nullptr ||
        iloc == nullptr || iprpBox == nullptr || !Children(iprpBox->payload, &iprp) ||
        !Single(iprp, Tag("ipco"), &ipco) || ipco == nullptr || !Children(ipco->payload, &properties))
        return HeifFrames::kUnreadable;

    // Every item's type, by its ID.
    std::map<uint32_t, uint32_t> types;
    Cursor cursor;
    const int infoVersion = FullBox(*iinf, &cursor);
    cursor.Big(infoVersion == 0 ? 2 : 4);
    std::vector<Box> entries;
    if (!cursor.ok || !Children(cursor.Rest(), &entries))
        return HeifFrames::kUnreadable;
    for (const Box& entry : entries)
    {
        if (entry.type != Tag("infe"))
            continue;
        Cursor field;
        const int version = FullBox(entry, &field);
        if (version < 2)
            continue;
        const uint32_t id = uint32_t(field.Big(version == 2 ? 2 : 4));
        field.Big(2); // item_protection_index
        const uint32_t type = uint32_t(field.Big(4));
        if (!field.ok || !types.emplace(id, type).second)
            return HeifFrames::kUnreadable;
    }

    // The items that libheif decodes for the primary image: the primary, the auxiliary images
    // (alpha, depth) that refer to it, and the items that each of those is derived from (a grid's
    // tiles, an overlay's images), and theirs.
    const int primaryVersion = FullBox(*pitm, &cursor);
    const uint32_t primary = uint32_t(cursor.Big(primaryVersion == 0 ? 2 : 4));
    if (!cursor.ok)
        return HeifFrames::kUnreadable;
    std::multimap<uint32_t, uint32_t> derivedFrom, auxiliaryOf;
    if (iref != nullptr)
    {
        const int version = FullBox(*iref, &cursor);
        std::vector<Box> references;
        if (!Children(cursor.Rest(), &references))
            return HeifFrames::kUnreadable;
        for (const Box& reference : references)
        {
            Cursor field{reference.payload};
            const int idSize = version == 0 ? 2 : 4;
            const uint32_t from = uint32_t(field.Big(idSize));
            const uint64_t count = field.Big(2);
            for (uint64_t k = 0; k < count && field.ok; ++k)
            {
                const uint32_t to = uint32_t(field.Big(idSize));
                if (reference.type == Tag("dimg"))
                    derivedFrom.emplace(from, to);
                else if (reference.type == Tag("auxl"))
                    auxiliaryOf.emplace(to, from);
            }
            if (!field.ok)
                return HeifFrames::kUnreadable;
        }
    }
    std::vector<uint32_t> decoded = {primary};
    for (auto [at, end] = auxiliaryOf.equal_range(primary); at != end; ++at)
        decoded.push_back(at->second);
    std::map<uint32_t, Item> items;
    for (size_t k = 0; k < decoded.size(); ++k)
    {
        const auto type = types.find(decoded[k]);
        if (type == types.end() || items.count(decoded[k]) != 0)
            continue;
        items[decoded[k]].type = type->second;
        for (auto [at, end] = derivedFrom.equal_range(decoded[k]); at != end; ++at)
            decoded.push_back(at->second);
    }
    // Of them, those whose data declares a size: coded images, grids and overlays.
    for (auto at = items.begin(); at != items.end();)
    {
        const uint32_t type = at->second.type;
        const bool sized = type == Tag("hvc1") || type == Tag("av01") || type == Tag("grid") || type == Tag("iovl");
        at = sized ? std::next(at) : items.erase(at);
    }

    // Where their data lies: in the file, or in the idat box.
    const int locationVersion = FullBox(*iloc, &cursor);
    const uint64_t sizes = cursor.Big(1), moreSizes = cursor.Big(1);
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15), baseSize = int(moreSizes >> 4);
    const int indexSize = locationVersion >= 1 ? int(moreSizes & 15) : 0;
    for (int field : {offsetSize, lengthSize, baseSize, indexSize})
        if (field != 0 && field != 4 && field != 8)
            return HeifFrames::kUnreadable;
    if (locationVersion > 2)
        return HeifFrames::kUnreadable;
    const Span inside = idat != nullptr ? idat->payload : Span{};
    uint64_t itemBytes = 0;
    const uint64_t count = cursor.Big(locationVersion < 2 ? 2 : 4);
    for (uint64_t k = 0; k < count && cursor.ok; ++k)
    {
        const uint32_t id = uint32_t(cursor.Big(locationVersion < 2 ? 2 : 4));
        const uint64_t method = locationVersion >= 1 ? cursor.Big(2) & 15 : 0;
        const uint64_t reference = cursor.Big(2), base = cursor.Big(baseSize), extents = cursor.Big(2);
        const auto item = items.find(id);
        const bool wanted = item != items.end();
        if (wanted && (method > 1 || reference != 0 || !item->second.extents.empty()))
            return HeifFrames::kUnreadable;
        const Span source = method == 0 ? file : inside;
        // Extents of no fields take no bytes to list: those of an item not read are not counted out.
        if (!wanted && indexSize + offsetSize + lengthSize == 0)
            continue;
        for (uint64_t e = 0; e < extents && cursor.ok; ++e)
        {
            cursor.Big(indexSize);
            const uint64_t offset = cursor.Big(offsetSize);
            uint64_t length = cursor.Big(lengthSize);
            if (!wanted)
                continue;
            if (base > source.size || offset > source.size - base)
                return HeifFrames::kUnreadable;
            const uint64_t start = base + offset;
            if (length == 0)
                length = source.size - start;
            // Each extent counts a byte at least, so that their number too is bound by the file's.
            if (length > source.size - start || std::max<uint64_t>(length, 1) > size - itemBytes)
                return HeifFrames::kUnreadable;
            itemBytes += std::max<uint64_t>(length, 1);
            item->second.extents.push_back({source.data + start, length});
        }
    }
    if (!cursor.ok)
        return HeifFrames::kUnreadable;

    // Which properties each has.
    for (const Box& box : iprp)
    {
        if (box.type != Tag("ipma"))
            continue;
        uint32_t flags = 0;
        const int version = FullBox(box, &cursor, &flags);
        const uint64_t entryCount = cursor.Big(4);
        for (uint64_t k = 0; k < entryCount && cursor.ok; ++k)
        {
            const uint32_t id = uint32_t(cursor.Big(version < 1 ? 2 : 4));
            const uint64_t associations = cursor.Big(1);
            const auto item = items.find(id);
            for (uint64_t a = 0; a < associations && cursor.ok; ++a)
            {
                const uint32_t index =
                    (flags & 1) != 0 ? uint32_t(cursor.Big(2) & 0x7FFF) : uint32_t(cursor.Big(1) & 0x7F);
                if (item != items.end() && index > 0)
                    item->second.properties.push_back(index);
            }
        }
        if (!cursor.ok)
            return HeifFrames::kUnreadable;
    }

    // Every stream's parameters: those of the items' properties, which libheif gives a decoder
    // first, and those in the items' data.
    std::set<uint32_t> associated;
    for (const auto& [id, item] : items)
        associated.insert(item.properties.begin(), item.properties.end());
    for (uint32_t index : associated)
    {
        if (index > properties.size())
            continue;
        const Box& property = properties[index - 1];
        if (property.type == Tag("hvcC"))
            HevcConfiguration(property.payload, &check);
        else if (property.type == Tag("av1C") && property.payload.size >= 4)
            Av1Units(Stream({{property.payload.data + 4, property.payload.size - 4}}), &check);
    }
    for (const auto& [id, item] : items)
    {
        if (item.type == Tag("grid") || item.type == Tag("iovl"))
        {
            DerivedImage(Stream(item.extents), item.type == Tag("iovl"), &check);
            continue;
        }
        if (item.type == Tag("av01"))
        {
            Av1Units(Stream(item.extents), &check);
            continue;
        }
        // libheif 1.15 gives the decoder an hvc1 item's NAL units after 4-byte sizes, whatever the
        // item's hvcC box says; a later libheif may take the hvcC's. Both are read where they differ.
        int unitSize = 4;
        for (uint32_t index : item.properties)
        {
            const Box* property = index <= properties.size() ? &properties[index - 1] : nullptr;
            if (property != nullptr && property->type == Tag("hvcC") && property->payload.size >= 23)
            {
                unitSize = (property->payload.data[21] & 3) + 1;
                break;
            }
        }
        bool divides = HevcItem(Stream(item.extents), 4, &check);
        if (unitSize != 4 && HevcItem(Stream(item.extents), unitSize, &check))
            divides = true;
        if (!divides)
            check.Unreadable();
    }
    return check.Result();
}
