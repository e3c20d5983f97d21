#!/usr/bin/python3
"""Builds the codec fixtures of this folder.

Fax: a bilevel test page is compressed by libtiff's tiffcp (Group 3 1-D and
2-D, with and without byte-aligned EOLs, Group 4); the raw strip bytes are
cut out of each TIFF. The expected output is the page itself, packed one bit
per pixel with 1 = white, rows padded to whole bytes.

JPEG: a synthetic photo is compressed by cjpeg in several modes; djpeg
(-nosmooth: pixel-replicating upsampling, like ours) gives the expected
samples. CMYK comes from Pillow.

Run from anywhere: /usr/bin/python3 tests/data/codecs/make_fixtures.py
"""
import os
import random
import struct
import subprocess
import tempfile

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args, **kw):
    subprocess.run(args, check=True, **kw)


# ---------------------------------------------------------------- fax

def fax_page():
    """A page with long runs (make-up codes up to 2560 and beyond), short
    noisy runs of both colours, and shapes that exercise the 2-D modes."""
    w, h = 2650, 36
    im = Image.new("1", (w, h), 1)
    d = ImageDraw.Draw(im)
    rnd = random.Random(1)
    # long black runs: 2600 (extended make-up + terminating), 1800, 64, 63
    d.rectangle([10, 2, 10 + 2600 - 1, 3], fill=0)
    d.rectangle([5, 5, 5 + 1800 - 1, 5], fill=0)
    d.rectangle([2000, 6, 2063, 6], fill=0)
    d.rectangle([2100, 6, 2162, 6], fill=0)
    # slanted shapes and circles: vertical modes
    for i in range(12):
        d.line([(100 + 20 * i, 8), (140 + 25 * i, 35)], fill=0, width=1 + i % 3)
    d.ellipse([600, 8, 660, 34], outline=0, width=3)
    d.ellipse([700, 10, 740, 30], fill=0)
    # noise block: every short run length of both colours
    for y in range(8, 34):
        for x in range(900, 1300):
            if rnd.random() < 0.45:
                im.putpixel((x, y), 0)
    # a black bar up to the right edge
    d.rectangle([2400, 20, w - 1, 24], fill=0)
    # a row starting black
    d.rectangle([0, 30, 40, 31], fill=0)
    return im


def tiff_strip(path):
    """The single strip of a TIFF file (little or big endian)."""
    data = open(path, "rb").read()
    end = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(end + "I", data[4:8])
    (n,) = struct.unpack(end + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(n):
        e = data[ifd + 2 + 12 * i: ifd + 14 + 12 * i]
        tag, typ, count = struct.unpack(end + "HHI", e[:8])
        if typ == 3 and count == 1:
            (val,) = struct.unpack(end + "H", e[8:10])
        else:
            (val,) = struct.unpack(end + "I", e[8:12])
        tags[tag] = (count, val)
    assert tags[273][0] == 1, "expected one strip"
    assert tags.get(266, (1, 1))[1] == 1, "expected MSB-first fill order"
    off, size = tags[273][1], tags[279][1]
    return data[off:off + size]


def write_min_is_white_tiff(path, im):
    """Uncompressed bilevel TIFF with 0 = white, the fax codec's polarity."""
    w, h = im.size
    bits = bytes(255 - b for b in im.tobytes())  # now 1 = black
    entries = [(256, 3, w), (257, 3, h), (258, 3, 1), (259, 3, 1), (262, 3, 0),
               (273, 4, 8), (277, 3, 1), (278, 3, h), (279, 4, len(bits))]
    ifd_offset = 8 + len(bits)
    out = b"II*\x00" + struct.pack("<I", ifd_offset) + bits
    out += struct.pack("<H", len(entries))
    for tag, typ, val in entries:
        if typ == 3:
            out += struct.pack("<HHIHH", tag, typ, 1, val, 0)
        else:
            out += struct.pack("<HHII", tag, typ, 1, val)
    out += struct.pack("<I", 0)
    open(path, "wb").write(out)


def make_fax(tmp):
    im = fax_page()
    src = os.path.join(tmp, "page.tif")
    write_min_is_white_tiff(src, im)
    assert Image.open(src).convert("1").tobytes() == im.tobytes()
    with open(os.path.join(HERE, "fax-page.bits"), "wb") as f:
        f.write(im.tobytes())  # mode 1: 1 = white, rows padded
    for name, comp in [("g3-1d", "g3:1d"), ("g3-1d-fill", "g3:1d:fill"), ("g3-2d", "g3:2d"),
                       ("g3-2d-fill", "g3:2d:fill"), ("g4", "g4")]:
        out = os.path.join(tmp, name + ".tif")
        run("tiffcp", "-c", comp, "-r", str(im.size[1]), src, out)
        # the compressed file must decode back to the page (polarity check)
        back = os.path.join(tmp, name + "-back.tif")
        run("tiffcp", "-c", "none", out, back)
        assert Image.open(back).convert("1").tobytes() == im.tobytes(), name
        with open(os.path.join(HERE, "fax-page." + name), "wb") as f:
            f.write(tiff_strip(out))


# ---------------------------------------------------------------- jpeg

def photo(w, h):
    """Smooth gradients, hard edges and a little noise, in odd sizes so that
    the last MCUs are partial."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    rnd = random.Random(2)
    for y in range(h):
        for x in range(w):
            r = (x * 255) // (w - 1)
            g = (y * 255) // (h - 1)
            b = ((x + y) * 4) % 256
            n = rnd.randint(-12, 12)
            px[x, y] = (max(0, min(255, r + n)), max(0, min(255, g - n)), b)
    d = ImageDraw.Draw(im)
    d.rectangle([w // 4, h // 4, w // 2, h // 2], fill=(250, 20, 30))
    d.ellipse([w // 2, h // 3, w - 5, h - 3], fill=(10, 240, 60))
    d.line([(0, h - 1), (w - 1, 0)], fill=(255, 255, 255), width=2)
    return im


SEQUENTIAL_SCANS = """
0: 0 63 0 0;
1: 0 63 0 0;
2: 0 63 0 0;
"""


def make_jpeg(tmp):
    im = photo(67, 45)
    ppm = os.path.join(tmp, "photo.ppm")
    im.save(ppm)
    pgm = os.path.join(tmp, "photo.pgm")
    im.convert("L").save(pgm)
    scans = os.path.join(tmp, "seq.scans")
    open(scans, "w").write(SEQUENTIAL_SCANS)
    cases = [
        ("baseline-420", ["-sample", "2x2"], ppm),
        ("baseline-422", ["-sample", "2x1"], ppm),
        ("baseline-444", ["-sample", "1x1"], ppm),
        ("baseline-411", ["-sample", "4x1"], ppm),
        ("grey", ["-grayscale"], pgm),
        ("rgb", ["-rgb"], ppm),
        ("restart", ["-restart", "1B"], ppm),
        ("progressive-420", ["-progressive"], ppm),
        ("progressive-444", ["-progressive", "-sample", "1x1"], ppm),
        ("progressive-restart", ["-progressive", "-restart", "1"], ppm),
        ("progressive-grey", ["-progressive", "-grayscale"], pgm),
        ("noninterleaved", ["-scans", scans], ppm),
    ]
    for name, opts, src in cases:
        jpg = os.path.join(HERE, "photo-%s.jpg" % name)
        run("cjpeg", "-quality", "85", *opts, "-outfile", jpg, src)
        out = os.path.join(HERE, "photo-%s.pnm" % name)
        run("djpeg", "-nosmooth", "-dct", "int", "-pnm", "-outfile", out, jpg)

    # Very wide and flat: decodes only if the size guard looks at the whole
    # frame, not at the width alone.
    Image.new("L", (30000, 8), 100).save(os.path.join(tmp, "wide.pgm"))
    run("cjpeg", "-progressive", "-grayscale", "-outfile", os.path.join(HERE, "wide-progressive.jpg"),
        os.path.join(tmp, "wide.pgm"))

    # CMYK with the Adobe marker (transform 0), from Pillow; the expected
    # samples are the stored ones, as Pillow hands them back raw.
    cmyk = Image.new("CMYK", (37, 21))
    px = cmyk.load()
    for y in range(21):
        for x in range(37):
            px[x, y] = (x * 7 % 256, y * 12 % 256, (x * y) % 256, 255 - x * 6)
    jpg = os.path.join(HERE, "cmyk-adobe.jpg")
    cmyk.save(jpg, quality=90, subsampling=0)
    with Image.open(jpg) as back:
        raw = back.tobytes()
        # Pillow inverts Adobe CMYK on load; undo it to get the stored samples.
        if "adobe" in back.info:
            raw = bytes(255 - b for b in raw)
    with open(os.path.join(HERE, "cmyk-adobe.cmyk"), "wb") as f:
        f.write(raw)


# ---------------------------------------------------------------- fuzz corpora

def make_fuzz_corpora():
    """Seeds for fuzz/core_stream_codecs: the JPEG fixtures behind a ColorTransform byte,
    and fax data behind the 3-byte parameter header of the fax target.
    The found-* files next to them are inputs kept from fuzzing runs."""
    root = os.path.normpath(os.path.join(HERE, "..", "..", "..", "fuzz", "corpus"))
    dct = os.path.join(root, "codecs_dct")
    os.makedirs(dct, exist_ok=True)
    for name in ["photo-grey", "photo-progressive-grey", "photo-restart", "photo-noninterleaved",
                 "photo-progressive-restart", "cmyk-adobe", "photo-baseline-411"]:
        data = open(os.path.join(HERE, name + ".jpg"), "rb").read()
        open(os.path.join(dct, name), "wb").write(b"\x00" + data)
    fax = os.path.join(root, "codecs_ccitt")
    os.makedirs(fax, exist_ok=True)
    cols = 2650 - 1

    def header(k, eol, align):
        flags = (k + 1) | (4 if eol else 0) | (8 if align else 0) | 0x10
        return bytes([flags, (cols >> 8) & 0x0F, cols & 0xFF])

    for name, k, eol, align in [("g3-1d", 0, 1, 0), ("g3-2d-fill", 1, 1, 1), ("g4", -1, 0, 0)]:
        data = open(os.path.join(HERE, "fax-page." + name), "rb").read()
        # the first rows are enough to reach every code path
        open(os.path.join(fax, name), "wb").write(header(k, eol, align) + data[:1200])
    # 8 columns, K -1: eight V0 rows; a vertical-left step before the row start
    open(os.path.join(fax, "v0-rows"), "wb").write(bytes([0x10, 0, 7, 0xFF]))
    open(os.path.join(fax, "vl3-start"), "wb").write(bytes([0x10, 0, 7, 0x23, 0x8C, 0x14]))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        make_fax(tmp)
        make_jpeg(tmp)
    make_fuzz_corpora()


if __name__ == "__main__":
    main()
