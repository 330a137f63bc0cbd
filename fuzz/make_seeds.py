#!/usr/bin/python3
# SPDX-License-Identifier: Zlib
"""Writes the fuzzers' seed corpora: small valid TGA files of every kind, and pictures of every kind
that tga_convert reads, hostile ones too (text chunks, scans and segments by the hundred, claims of
far more than a file holds): WebP still and animated, GIF of every frame layout, and HEIC and AVIF
where heif-enc (Debian: libheif-examples) is there to make them.

Usage: make_seeds.py folder   (makes folder/load, folder/roundtrip and folder/picture)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import jpegs  # noqa: E402
import kinds  # noqa: E402
from pictures import bmp, encoded, exif_orientation, png, tga  # noqa: E402


def rare_pictures(picture):
    """What Pillow does not write: run-length and OS/2 BMPs, 52- and 56-byte headers, YCCK and
    inverted CMYK JPEGs, JPEGs of many scans and segments and damaged restarts, PNGs of text chunks, and claims."""
    grey = bytes(k // 4 for k in range(1024))
    masks = b"".join(v.to_bytes(4, "little") for v in (0xF800, 0x07E0, 0x001F))
    argb = b"".join(v.to_bytes(4, "little") for v in (0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    rgb = Image.fromarray(picture, "RGBA").convert("RGB")
    cmyk = encoded(rgb.convert("CMYK"), "JPEG")
    parts = jpegs.segments(encoded(rgb, "JPEG", exif=exif_orientation(6)))
    xmp = (jpegs.APP1, jpegs.segment(jpegs.APP1, b"http://ns.adobe.com/xap/1.0/\0<x/>"))
    # Restart markers after each row of blocks, the second left out and stray bytes before the third.
    restarting = jpegs.cjpeg(np.ascontiguousarray(picture[..., :3]).repeat(4, 0), "-restart", "1", "-progressive")
    marks = jpegs.restarts(restarting)
    restarting = restarting[:marks[0]] + restarting[marks[0] + 2:marks[1]] + b"\x01\xff\x9a\x02" + restarting[marks[1]:]
    # Text that inflates to 8 MB, which a reader that kept it would hold.
    text = png(1, 1, 0, 8, [b"\x80"], [(b"zTXt", b"k\0\0" + zlib.compress(b"a" * (4 << 20), 9)),
                                       (b"iTXt", b"k\0\x01\0\0\0" + zlib.compress(b"b" * (4 << 20), 9)),
                                       (b"sPLT", b"s\0\x08" + bytes(60)), (b"tEXt", b"k\0v")])
    return {
        # Runs, literal runs odd and even, a move, ends of lines and of the picture.
        "bmp-rle8": bmp(4, 3, 8, bytes([3, 1, 1, 2, 0, 0, 0, 3, 5, 6, 7, 0, 0, 2, 1, 0, 1, 2, 0, 0, 4, 3, 0, 1]), 1,
                        palette=grey),
        "bmp-rle4": bmp(5, 2, 4, bytes([5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1]), 2, palette=grey[:64]),
        # Empty rows (an end of a line alone), a literal run over three rows.
        "bmp-rle8-empty-rows": bmp(2, 6, 8, bytes([0, 0, 2, 1, 0, 0, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 1]), 1,
                                   palette=grey),
        # Top-down, a run past its row's end, a literal run into the next row, no end at all.
        "bmp-rle8-damaged": bmp(4, -3, 8, bytes([6, 1, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 4, 7]), 1, palette=grey),
        "bmp-os2-short-palette": bmp(3, 2, 4, bytes([0x01, 0x20, 0, 0, 0x34, 0x10, 0, 0]), header_size=12,
                                     palette=bytes(range(15))),
        "bmp-v2-565": bmp(2, 1, 16, bytes([0x1f, 0xf8, 0xe0, 0x07]), 3, 52, masks),
        "bmp-v3-alpha": bmp(1, 1, 32, bytes([1, 2, 3, 4]), 3, 56, argb),
        "jpeg-cmyk": cmyk,
        "jpeg-ycck": jpegs.with_adobe(cmyk, 2),
        "jpeg-cmyk-no-adobe": jpegs.with_adobe(cmyk, None),
        "jpeg-exif-among-xmp": jpegs.join(parts[:1] + [xmp, xmp] + parts[1:]),
        "jpeg-many-scans": jpegs.progressive_grey(64, 48, 30),
        "jpeg-restarts-damaged": restarting,
        "jpeg-claims-20000": jpegs.with_size(jpegs.headers_only(encoded(rgb, "JPEG")), 20000, 20000),
        "png-text-chunks": text,
        "png-claims-65535": png(65535, 65535, 0, 8, [bytes(65535)])[:-12],
    }


def new_kinds(picture):
    """WebP, GIF, HEIC and AVIF: what phones and the web make, and what an attacker would."""
    rgba = Image.fromarray(picture, "RGBA")
    palette = bytes(range(0, 256, 4)) * 3
    indices = bytes(picture[..., 0].reshape(-1) // 4)
    rows = [indices[k * 9:(k + 1) * 9] for k in range(6)]
    frames = [rgba, Image.fromarray(picture[::-1].copy(), "RGBA")]
    seeds = {
        "webp-lossy": encoded(rgba.convert("RGB"), "WEBP", quality=60),
        "webp-lossy-alpha": encoded(rgba, "WEBP", quality=60),
        "webp-lossless": encoded(rgba, "WEBP", lossless=True),
        "webp-exif-6": encoded(rgba, "WEBP", lossless=True, exif=exif_orientation(6).tobytes()),
        "webp-animated": encoded(frames[0], "WEBP", save_all=True, append_images=frames[1:], lossless=True),
        "webp-frame-on-its-canvas": kinds.animated_webp(20, 16, [(4, 2, encoded(rgba, "WEBP", lossless=True))]),
        "webp-one-colour-claims-16383": kinds.vp8l_of_one_color(16383, 16383),
        "gif-pillow": encoded(rgba.convert("RGB").quantize(16), "GIF", transparency=3),
        "gif-interlaced": kinds.gif(9, 6, [kinds.gif_frame(0, 0, 9, 6, b"".join(kinds.interlaced_rows(rows)),
                                                           interlaced=True)], palette),
        "gif-frame-past-its-screen": kinds.gif(5, 4, [kinds.gif_frame(2, 1, 9, 6, indices, transparent=7)], palette),
        "gif-no-table-two-frames": kinds.gif(9, 6, [kinds.gif_frame(0, 0, 9, 6, indices),
                                                    kinds.gif_frame(1, 1, 2, 2, indices[:4])]),
        "gif-claims-65535": kinds.gif(65535, 65535, [kinds.gif_frame(0, 0, 1, 1, b"\x05")], palette),
    }
    # HEIC and AVIF by libheif's own encoder, where it is installed.
    if shutil.which("heif-enc"):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "source.png")
            rgba.save(source)
            for name, options in (("heic", []), ("heic-lossless", ["-L", "-p", "chroma=444"]), ("avif", ["-A"])):
                out = os.path.join(folder, name + (".avif" if "-A" in options else ".heic"))
                subprocess.run(["heif-enc", "-q", "50", *options, source, "-o", out], check=True,
                               capture_output=True, timeout=60)
                with open(out, "rb") as f:
                    seeds[name] = f.read()
            seeds["heic-claims-30000"] = kinds.with_ispe(seeds["heic"], 30000, 30000)
    return seeds


def main(folder):
    load, roundtrip, pictures = (os.path.join(folder, name) for name in ("load", "roundtrip", "picture"))
    for made in (load, roundtrip, pictures):
        os.makedirs(made, exist_ok=True)
    seeds = {
        "rle-crossing-rows": tga(10, 32, 3, 2, b"\x83\x01\x02\x03\x04\x01" + b"\x05" * 8),
        "colour-mapped-15": tga(1, 8, 4, 1, bytes([10, 11, 12, 9]), cmap=b"\x1f\x00\xe0\x03", cmap_depth=15,
                                cmap_start=10, cmap_length=2),
        "colour-mapped-rle-16-bit-index": tga(9, 16, 4, 1, b"\x83\x01\x00", cmap=bytes(6), cmap_depth=24,
                                              cmap_length=2),
        "true-colour-16-mirrored": tga(2, 16, 2, 2, bytes(range(8)), descriptor=0x10),
        "grey-16-rle": tga(11, 16, 5, 1, b"\x84\x0a\xc8"),
        "image-id-and-skipped-map": tga(2, 24, 1, 1, b"\x01\x02\x03", cmap=bytes(6), cmap_depth=24, cmap_length=2,
                                        image_id=b"zorv"),
        "empty": tga(2, 32, 0, 3, b""),
    }
    rng = np.random.default_rng(7)
    picture = rng.integers(0, 4, (6, 9, 4), dtype=np.uint8) * 85
    for mode in ("RGBA", "RGB", "L", "P"):
        image = Image.fromarray(picture, "RGBA").convert(mode if mode != "P" else "RGB")
        if mode == "P":
            image = image.quantize(16)
        for compression in (None, "tga_rle"):
            seeds[f"pillow-{mode}-{compression}"] = encoded(image, "TGA", compression=compression)
    for name, data in seeds.items():
        with open(os.path.join(load, name), "wb") as f:
            f.write(data)
    # Pictures of every kind tga_convert reads: small ones by Pillow, and the kinds it writes not.
    others = {"tga": seeds["pillow-RGBA-tga_rle"],
              "png-grey-2": png(5, 2, 0, 2, [b"\x1b\xe4", b"\x55\xaa"]),
              "png-palette-trns": png(3, 1, 3, 8, [bytes([0, 1, 2])], [(b"PLTE", bytes(range(9))), (b"tRNS", b"\x80")]),
              "png-16": png(2, 1, 6, 16, [bytes(range(16))]),
              "bmp-565": bmp(2, 1, 16, bytes([0x1f, 0xf8, 0xe0, 0x07]), 3, 40, bytes([0, 0xf8, 0, 0, 0xe0, 7, 0, 0, 0x1f, 0, 0, 0])),
              "bmp-core-8": bmp(2, 1, 8, bytes([0, 1, 0, 0]), header_size=12, palette=bytes(6))}
    for mode, form, options in (("RGBA", "PNG", {}), ("P", "PNG", {}), ("RGB", "JPEG", {"quality": 80}),
                                ("RGB", "JPEG", {"progressive": True}), ("L", "JPEG", {}), ("RGB", "BMP", {}),
                                ("1", "BMP", {})):
        others[f"pillow-{mode}-{form}-{len(options)}"] = encoded(Image.fromarray(picture, "RGBA").convert(mode), form,
                                                                 **options)
    others.update(rare_pictures(picture))
    others.update(new_kinds(picture))
    for name, data in others.items():
        assert len(data) <= 65536, name
        with open(os.path.join(pictures, name), "wb") as f:
            f.write(data)
    for n, data in enumerate([bytes([9, 4]) + bytes(range(40)), bytes([130, 1]) + b"\x00" * 129 + b"\xff",
                              bytes([7, 7]) + bytes([1, 1, 1, 2, 2, 3, 200, 201])]):
        with open(os.path.join(roundtrip, f"picture-{n}"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
