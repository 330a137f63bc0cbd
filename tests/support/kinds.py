# SPDX-License-Identifier: Zlib
"""GIF and WebP files built block by block and chunk by chunk, for what Pillow does not write: a
first frame that does not cover its canvas or passes its edge, no colour table or indices past its
end, interlaced frames of every height, and claims of far more than a file holds. And the boxes of
a HEIF file, to change what its ispe says and to put tiles together in a grid."""
import struct


def lzw(indices, min_code_size=8):
    """The image data of a GIF frame: the LZW code size, then the codes of the indices (a clear
    code first, the table cleared again once full, the end code last) in sub-blocks."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1

    def fresh():
        return {bytes([k]): k for k in range(clear)}, end + 1, min_code_size + 1

    table, following, width = fresh()
    codes = [(clear, width)]
    run = b""
    for index in indices:
        longer = run + bytes([index])
        if longer in table:
            run = longer
            continue
        codes.append((table[run], width))
        if following < 4096:
            table[longer] = following
            following += 1
            if following > (1 << width) and width < 12:
                width += 1
        else:
            codes.append((clear, width))
            table, following, width = fresh()
        run = bytes([index])
    if run:
        codes.append((table[run], width))
    codes.append((end, width))
    bits = value = 0
    data = bytearray()
    for code, size in codes:
        value |= code << bits
        bits += size
        while bits >= 8:
            data.append(value & 0xFF)
            value >>= 8
            bits -= 8
    if bits:
        data.append(value)
    blocks = b"".join(bytes([len(data[k:k + 255])]) + bytes(data[k:k + 255]) for k in range(0, len(data), 255))
    return bytes([min_code_size]) + blocks + b"\0"


def color_table(colors):
    """(table bits for the flags, the table padded to a power of two) of RGB bytes."""
    count = max(2, len(colors) // 3)
    bits = (count - 1).bit_length()
    return bits - 1, colors + bytes(3 * (1 << bits) - len(colors))


def gif_frame(x, y, width, height, indices, colors=None, transparent=None, interlaced=False, data=None):
    """A frame: its graphic control extension where it has a transparent index, its descriptor,
    its own colour table where given, and its data (the indices' LZW codes, or the bytes given)."""
    out = b""
    if transparent is not None:
        out += b"\x21\xf9\x04\x01" + struct.pack("<H", 10) + bytes([transparent, 0])
    flags = 0x40 if interlaced else 0
    table = b""
    if colors is not None:
        bits, table = color_table(colors)
        flags |= 0x80 | bits
    out += b"\x2c" + struct.pack("<HHHH", x, y, width, height) + bytes([flags]) + table
    return out + (lzw(indices) if data is None else data)


def gif(width, height, frames, colors=None):
    """A GIF89a of the logical screen's size, the global colour table where given, and the frames
    (their bytes, as gif_frame makes them)."""
    flags, table = 0, b""
    if colors is not None:
        bits, table = color_table(colors)
        flags = 0x80 | bits
    return b"GIF89a" + struct.pack("<HHBBB", width, height, flags, 0, 0) + table + b"".join(frames) + b"\x3b"


def interlaced_rows(rows):
    """The rows of a frame in the order an interlaced GIF stores them."""
    return [rows[y] for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, len(rows), step)]


def riff_chunks(data):
    """The chunks of a RIFF file, (fourcc, payload), after its 12-byte header."""
    chunks, at = [], 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        chunks.append((kind, data[at + 8:at + 8 + size]))
        at += 8 + size + (size & 1)
    return chunks


def chunk(kind, payload):
    return kind + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")


def webp(chunks):
    """A WebP file of the chunks' bytes."""
    body = b"WEBP" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def u24(value):
    return struct.pack("<I", value)[:3]


def animated_webp(width, height, frames, alpha=True):
    """An animated WebP of canvas width x height whose frames are (x, y, the bytes of a still
    WebP); x and y even, as the format stores them halved."""
    vp8x = chunk(b"VP8X", bytes([0x02 | (0x10 if alpha else 0), 0, 0, 0]) + u24(width - 1) + u24(height - 1))
    anim = chunk(b"ANIM", bytes(4) + struct.pack("<H", 0))
    parts = [vp8x, anim]
    for x, y, still in frames:
        image = [(k, p) for k, p in riff_chunks(still) if k in (b"ALPH", b"VP8 ", b"VP8L")]
        header = still_size(still)
        payload = (u24(x // 2) + u24(y // 2) + u24(header[0] - 1) + u24(header[1] - 1) + u24(100) + bytes([0x02]) +
                   b"".join(chunk(k, p) for k, p in image))
        parts.append(chunk(b"ANMF", payload))
    return webp(parts)


def still_size(still):
    """The width and height of a still WebP, from its VP8X, VP8L or VP8 chunk."""
    for kind, payload in riff_chunks(still):
        if kind == b"VP8X":
            return (int.from_bytes(payload[4:7], "little") + 1, int.from_bytes(payload[7:10], "little") + 1)
        if kind == b"VP8L":
            bits = int.from_bytes(payload[1:5], "little")
            return (bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1
        if kind == b"VP8 ":
            return (struct.unpack_from("<H", payload, 6)[0] & 0x3FFF, struct.unpack_from("<H", payload, 8)[0] & 0x3FFF)
    raise ValueError("no image chunk")


def vp8l_of_one_color(width, height, argb=0xFF336699):
    """A lossless WebP of one colour: every Huffman code has one symbol, so that each pixel costs
    no bit, whatever the size."""
    bits = Bits()
    bits.put(0x2F, 8)
    bits.put(width - 1, 14)
    bits.put(height - 1, 14)
    bits.put(1, 1)  # alpha is used
    bits.put(0, 3)  # version
    bits.put(0, 1)  # no transform
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    # Five simple codes of one symbol each: green, red, blue, alpha, distance.
    for value in ((argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb & 0xFF, argb >> 24, 0):
        bits.put(1, 1)  # simple code
        bits.put(0, 1)  # one symbol
        bits.put(1, 1)  # of 8 bits
        bits.put(value, 8)
    return webp([chunk(b"VP8L", bits.bytes())])


class Bits:
    """Bits gathered least significant first, as VP8L stores them."""

    def __init__(self):
        self.value = self.count = 0

    def put(self, value, count):
        self.value |= value << self.count
        self.count += count

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def boxes(data, at=0, end=None):
    """The ISO base media boxes from at to end: (type, start of the box, start of its payload, end)."""
    end = len(data) if end is None else end
    found = []
    while at + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, at)
        payload = at + 8
        if size == 1:
            size = struct.unpack_from(">Q", data, at + 8)[0]
            payload += 8
        elif size == 0:
            size = end - at
        found.append((kind, at, payload, at + size))
        at += size
    return found


def with_ispe(data, width, height):
    """A HEIF file whose every ispe property (the size of an image) says width x height."""
    out = bytearray(data)

    def walk(at, end):
        for kind, _, payload, box_end in boxes(data, at, end):
            if kind == b"ispe":
                struct.pack_into(">II", out, payload + 4, width, height)
            elif kind in (b"meta", b"iprp", b"ipco"):
                walk(payload + (4 if kind == b"meta" else 0), box_end)

    walk(0, len(data))
    return bytes(out)


def box(kind, payload, version=None, flags=0):
    """An ISO base media box; a full box where version is given."""
    if version is not None:
        payload = struct.pack(">I", version << 24 | flags) + payload
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def heif_coded(data):
    """The coded item of a HEIF file of one image, as libheif writes it (which may wrap the item in
    a grid of one tile): its type, its coded property (hvcC or av1C, whole), its ispe's width and
    height, and its data."""
    meta = next(b for b in boxes(data) if b[0] == b"meta")
    children = {kind: (payload, end) for kind, _, payload, end in boxes(data, meta[2] + 4, meta[3])}
    payload, end = children[b"iinf"]
    assert data[payload] == 0, "iinf of version 0"
    coded = {}
    for _, _, entry, _ in boxes(data, payload + 6, end):
        item, kind = struct.unpack_from(">H2x4s", data, entry + 4)
        if kind in (b"hvc1", b"av01"):
            coded[item] = kind
    (item, kind), = coded.items()
    # iloc, version 0 or 1, of 16-bit item IDs.
    payload, _ = children[b"iloc"]
    version = data[payload]
    offset_size, length_size, base_size = data[payload + 4] >> 4, data[payload + 4] & 15, data[payload + 5] >> 4
    assert version in (0, 1) and (version == 0 or data[payload + 5] & 15 == 0), "iloc without extent indices"

    def field(at, size):
        return int.from_bytes(data[at:at + size], "big"), at + size

    at, count = payload + 8, struct.unpack_from(">H", data, payload + 6)[0]
    stream = b""
    for _ in range(count):
        here, at = field(at, 2)
        at += 2 if version == 1 else 0
        at += 2  # data_reference_index
        base, at = field(at, base_size)
        extents, at = field(at, 2)
        for _ in range(extents):
            offset, at = field(at, offset_size)
            length, at = field(at, length_size)
            if here == item:
                stream += data[base + offset:base + offset + length]
    # Its properties, from 1 in ipco, as ipma associates them (ipma of version 0 and flags 0).
    payload, end = children[b"iprp"]
    inside = {kind: (start, at, box_end) for kind, start, at, box_end in boxes(data, payload, end)}
    properties = boxes(data, inside[b"ipco"][1], inside[b"ipco"][2])
    at = inside[b"ipma"][1]
    assert data[at:at + 4] == bytes(4), "ipma of version 0 and flags 0"
    at += 8
    config = size = None
    for _ in range(struct.unpack_from(">I", data, at - 4)[0]):
        here, associations = struct.unpack_from(">HB", data, at)
        for index in data[at + 3:at + 3 + associations]:
            name, start, box_payload, box_end = properties[(index & 127) - 1]
            if here == item and name in (b"hvcC", b"av1C"):
                config = data[start:box_end]
            elif here == item and name == b"ispe":
                size = struct.unpack_from(">II", data, box_payload + 4)
        at += 3 + associations
    return kind, config, size, stream


def heif_grid(tiles, columns, width, height, brand, grid_size=None):
    """A HEIF file whose primary image is a grid of width x height (its ispe), of the tiles (HEIF
    files of one image each, all of one size, in rows of columns), as phones store photos. The
    grid box says grid_size where it is given."""
    parts = [heif_coded(tile) for tile in tiles]
    tile_size = parts[0][2]
    rows = len(tiles) // columns
    out_width, out_height = grid_size or (width, height)
    grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, out_width, out_height)
    count = len(parts)

    def meta(first_offset):
        infe = [box(b"infe", struct.pack(">HH4s", 1, 0, b"grid") + b"\0", 2)]
        infe += [box(b"infe", struct.pack(">HH4s", 2 + k, 0, parts[k][0]) + b"\0", 2, 1) for k in range(count)]
        properties = [config for _, config, _, _ in parts]
        properties += [box(b"ispe", struct.pack(">II", *tile_size), 0), box(b"ispe", struct.pack(">II", width, height), 0)]
        associations = struct.pack(">HBB", 1, 1, count + 2)
        for k in range(count):
            associations += struct.pack(">HBBB", 2 + k, 2, 0x80 | (k + 1), count + 1)
        locations = struct.pack(">HHHHII", 1, 1, 0, 1, 0, len(grid))
        offset = first_offset
        for k, (_, _, _, coded) in enumerate(parts):
            locations += struct.pack(">HHHHII", 2 + k, 0, 0, 1, offset, len(coded))
            offset += len(coded)
        return box(b"meta", b"".join([
            box(b"hdlr", struct.pack(">I4s12x", 0, b"pict") + b"\0", 0),
            box(b"pitm", struct.pack(">H", 1), 0),
            box(b"iinf", struct.pack(">H", 1 + count) + b"".join(infe), 0),
            box(b"iref", box(b"dimg", struct.pack(">HH", 1, count) +
                                      b"".join(struct.pack(">H", 2 + k) for k in range(count))), 0),
            box(b"iprp", box(b"ipco", b"".join(properties)) +
                box(b"ipma", struct.pack(">I", 1 + count) + associations, 0)),
            box(b"idat", grid),
            box(b"iloc", struct.pack(">BBH", 0x44, 0x00, 1 + count) + locations, 1)]), 0)

    ftyp = box(b"ftyp", brand + struct.pack(">I", 0) + b"mif1" + brand + b"miaf")
    first = len(ftyp) + len(meta(0)) + 8
    return ftyp + meta(first) + box(b"mdat", b"".join(coded for _, _, _, coded in parts))

