# SPDX-License-Identifier: Zlib
"""JPEG files taken apart and put together marker by marker, for the tests and the fuzzers' seeds:
segments of a file Pillow or cjpeg wrote, the restart markers in its data, and progressive grey
pictures built bit by bit with scans as many as asked."""
import struct
import subprocess

import numpy as np

SOI, EOI, SOS, SOF0, SOF2, APP1, APP14 = 0xD8, 0xD9, 0xDA, 0xC0, 0xC2, 0xE1, 0xEE


def segments(data):
    """The file's segments after SOI, each (marker, its bytes from the 0xFF on): a scan's bytes
    run on through its entropy-coded data, up to the next marker."""
    assert data[:2] == b"\xff\xd8"
    found, at = [], 2
    while at < len(data):
        assert data[at] == 0xFF, f"no marker at {at}"
        marker = data[at + 1]
        if marker == EOI:
            found.append((marker, data[at:at + 2]))
            at += 2
            continue
        end = at + 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker == SOS:
            # Entropy-coded data: 0xFF 0x00 is a stuffed byte and 0xFF 0xD0-0xD7 a restart.
            while not (data[end] == 0xFF and data[end + 1] not in (0x00, *range(0xD0, 0xD8))):
                end += 1
        found.append((marker, data[at:end]))
        at = end
    return found


def restarts(data):
    """The offsets of the restart markers (0xFF 0xD0 to 0xD7) in the file's entropy-coded data."""
    found = []
    for at in range(data.index(b"\xff\xda"), len(data) - 1):
        if data[at] == 0xFF and 0xD0 <= data[at + 1] <= 0xD7:
            found.append(at)
    return found


def cjpeg(pixels, *options):
    """The JPEG that libjpeg-turbo's cjpeg writes of an RGB or grey array with its options, such as
    "-restart", "1" or "-scans", path."""
    kind, channels = (b"P6", 3) if pixels.ndim == 3 else (b"P5", 1)
    header = b"%s %d %d 255\n" % (kind, pixels.shape[1], pixels.shape[0])
    assert pixels.dtype == np.uint8 and (pixels.ndim == 2 or pixels.shape[2] == channels)
    return subprocess.run(["cjpeg", *options], input=header + pixels.tobytes(), capture_output=True, check=True,
                          timeout=120).stdout


def join(parts):
    """A file of SOI and the segments' bytes."""
    return b"\xff\xd8" + b"".join(part for _, part in parts)


def segment(marker, payload):
    """A marker and its payload, with the length before it."""
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def with_size(data, width, height):
    """The file with its frame header claiming width x height."""
    parts = []
    for marker, part in segments(data):
        if marker in (SOF0, SOF2):
            part = part[:5] + struct.pack(">HH", height, width) + part[9:]
        parts.append((marker, part))
    return join(parts)


def headers_only(data):
    """Everything up to the first scan's header, then the end: a picture with no data."""
    parts = []
    for marker, part in segments(data):
        if marker == SOS:
            parts += [(marker, part[:2 + struct.unpack(">H", part[2:4])[0]]), (EOI, b"\xff\xd9")]
            break
        parts.append((marker, part))
    return join(parts)


def adobe(transform):
    """An Adobe APP14 segment: version 100, no flags, the colour transform (0 none, 1 YCbCr, 2 YCCK)."""
    return segment(APP14, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, transform))


def with_adobe(data, transform):
    """The file with its Adobe segment replaced by one of the transform given, or removed for None."""
    parts = [(m, p) for m, p in segments(data) if m != APP14]
    if transform is not None:
        parts.insert(0, (APP14, adobe(transform)))
    return join(parts)


class Bits:
    """A bit string of entropy-coded data, high bits first, padded with ones and byte-stuffed."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - k)) & 1 for k in range(count)]

    def bytes(self):
        bits = self.bits + [1] * (-len(self.bits) % 8)
        out = bytearray()
        for k in range(0, len(bits), 8):
            byte = int("".join(map(str, bits[k:k + 8])), 2)
            out += bytes([byte, 0]) if byte == 0xFF else bytes([byte])
        return bytes(out)


def progressive_grey(width, height, ac_scans):
    """A progressive grey picture, mid-grey everywhere, of one DC scan and ac_scans first scans of
    all 63 AC coefficients at full precision, each the same: every coefficient zero, said in
    end-of-band runs. The library gives no warning for it: a scan that repeats a full-precision
    first AC scan just gives its coefficients again."""
    blocks = -(-width // 8) * -(-height // 8)
    quantisation = segment(0xDB, b"\x00" + bytes([1] * 64))
    frame = segment(SOF2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    # DC table 0: difference 0 alone (code 0); AC table 0: EOB14 alone (code 0), a run of 2^14
    # blocks and more by 14 bits.
    dc_table = segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    ac_table = segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\xe0")
    dc = Bits()
    for _ in range(blocks):
        dc.put(0, 1)
    dc_scan = segment(SOS, b"\x01\x01\x00\x00\x00\x00") + dc.bytes()
    ac = Bits()
    for _ in range(-(-blocks // (1 << 14))):
        ac.put(0, 1)
        ac.put(0, 14)
    ac_scan = segment(SOS, b"\x01\x01\x00\x01\x3f\x00") + ac.bytes()
    return (b"\xff\xd8" + quantisation + frame + dc_table + ac_table + dc_scan + ac_scan * ac_scans +
            b"\xff\xd9")
