# SPDX-License-Identifier: Zlib
"""Pictures for the Python tests: TGA, PNG and BMP files built field by field, pictures of noise
and of photos, files that Pillow encodes, the .rgba files that tga_convert writes, and the demo's
lit frame computed with numpy."""
import io
import os
import struct
import zlib

import numpy as np
from PIL import Image

# The 18-byte header, field by field: idLength, colorMapType, imageType, colorMapStart,
# colorMapLength, colorMapDepth, xOrigin, yOrigin, width, height, pixelDepth, descriptor.
HEADER = struct.Struct("<BBBHHBHHHHBB")


def tga(image_type, depth, width, height, data=b"", descriptor=0x20, image_id=b"", cmap=b"", cmap_depth=0,
        cmap_start=0, cmap_length=0, cmap_type=None):
    """A TGA file: the header, the image ID, the colour map and the pixel data, as given. The colour
    map type is 1 when the map has entries, unless given."""
    if cmap_type is None:
        cmap_type = 1 if cmap_length else 0
    header = HEADER.pack(len(image_id), cmap_type, image_type, cmap_start, cmap_length, cmap_depth, 0, 0, width,
                         height, depth, descriptor)
    return header + image_id + cmap + data


def read_rgba(path):
    """The pixels of a file that tga_convert wrote as rgba: height x width x 4 bytes."""
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack("<II", data[:8])
    return np.frombuffer(data[8:], np.uint8).reshape(height, width, 4)


def decode_pillow(path):
    """A picture as Pillow decodes it, in RGBA."""
    with Image.open(path) as image:
        return np.array(image.convert("RGBA"))


def lit(background, light):
    """The demo's window: the 640 x 480 top-left of the background, each channel times the light's
    red over 255, truncated; opaque black past the background, black past the light."""
    frame = np.zeros((480, 640, 3), np.int64)
    bh, bw = min(background.shape[0], 480), min(background.shape[1], 640)
    lh, lw = min(light.shape[0], bh), min(light.shape[1], bw)
    red = light[:lh, :lw, 0].astype(np.int64)
    frame[:lh, :lw] = background[:lh, :lw, :3].astype(np.int64) * red[..., None] // 255
    return frame.astype(np.uint8)


def assert_same_picture(test, shot, expected):
    """Fails the test unless the two rows-of-pixels arrays are the same, saying how many values
    differ and where the first is."""
    test.assertEqual(shot.shape, expected.shape)
    wrong = np.argwhere(shot != expected)
    if len(wrong):
        y, x = wrong[0][:2]
        test.fail(f"{len(wrong)} values differ, the first at column {x}, row {y}: {shot[y, x].tolist()} in place "
                  f"of {expected[y, x].tolist()}")


def scene(width, height, seed):
    """An opaque background with every value of every channel somewhere, and a light map whose
    green, blue and alpha are noise that must have no effect."""
    rng = np.random.default_rng(seed)
    background = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    background[..., 3] = 255
    y, x = np.mgrid[0:height, 0:width]
    light = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    light[..., 0] = (x + 3 * y) % 256
    return background, light


def noise(seed, shape, top=256, dtype=np.uint8):
    """Values from 0 up to top, of the shape given, the same for the same seed."""
    return np.random.default_rng(seed).integers(0, top, shape, dtype=dtype)


def encoded(picture, form, **options):
    """The bytes of a file of the form given (such as "JPEG"), of a Pillow image or an array, as
    Pillow writes it; options go to Pillow's save."""
    if isinstance(picture, np.ndarray):
        picture = Image.fromarray(picture)
    out = io.BytesIO()
    picture.save(out, form, **options)
    return out.getvalue()


def exif_orientation(orientation):
    """An EXIF block that says the orientation (1 upright, 2 to 8 the flips and turns), for
    Pillow's save(exif=...)."""
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif


def save(folder, name, pixels, **options):
    """Writes an RGB or RGBA array with Pillow into folder/name; options go to Pillow's save."""
    mode = "RGBA" if pixels.shape[2] == 4 else "RGB"
    path = os.path.join(folder, name)
    Image.fromarray(pixels, mode).save(path, **options)
    return path


def png(width, height, color_type, depth, rows, chunks=(), interlace=0):
    """A PNG file of the rows given as bytes (filter type 0 is put before each), with more chunks
    (type, data) before the image data, such as (b"PLTE", ...) and (b"tRNS", ...)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    data = zlib.compress(b"".join(b"\0" + row for row in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(chunk(k, d) for k, d in chunks) +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))


def bmp(width, height, bits, pixels, compression=0, header_size=40, masks=b"", palette=b"", colors=None):
    """A BMP file: its headers, masks after an info header or inside a larger one, the palette and
    the pixel bytes, rows as given (bottom-up for a positive height)."""
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                           len(palette) // 4 if colors is None else colors, 0)
        if header_size > 40:
            info += masks + bytes(header_size - 40 - len(masks))
            masks = b""
    offset = 14 + len(info) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + masks + palette + pixels


def photo(width, height, seed=1):
    """An RGB picture shaped like a photo: smooth gradients over the whole of it, tiles with hard
    edges, and fine noise, as a camera's sensor leaves in every pixel."""
    # A column and a row, which spread to the whole picture as they meet.
    y = np.arange(height, dtype=np.float32)[:, None] * np.float32(3000 / height)
    x = np.arange(width, dtype=np.float32)[None, :] * np.float32(4000 / width)
    rgb = np.empty((height, width, 3), np.float32)
    rgb[..., 0] = 128 + 100 * np.sin(x / 397) * np.cos(y / 261)
    rgb[..., 1] = 128 + 90 * np.cos((x + y) / 543)
    rgb[..., 2] = 128 + 80 * np.sin(np.hypot(x - 2000, y - 1500) / 180)
    rgb += np.where(((x // 137) + (y // 129)) % 2 == 0, np.float32(25), np.float32(-25))[..., None]
    rgb += np.random.default_rng(seed).normal(0, 8, rgb.shape).astype(np.float32)
    return np.clip(rgb, 0, 255).astype(np.uint8)
