#!/usr/bin/python3
"""Builds the stream decoder fixtures from deterministic inputs.

Flate data comes from Python's zlib (several levels, fixed Huffman codes, a
dynamic block followed by a stored block); LZW with EarlyChange 1 comes from
libtiff's tiffcp, LZW with EarlyChange 0 and 1 from the small encoder below;
ASCII85 from base64.a85encode. Only text.bin and binary.bin are stored as
plain data: every other fixture encodes a prefix of one of them (see main).
Run from any folder; writes next to itself.
"""
import base64
import os
import random
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def text_input(size):
    rng = random.Random(1234)
    words = ["stream", "object", "page", "font", "the", "of", "and", "BT", "ET", "Tf", "Tj",
             "0", "1", "12.5", "re", "f", "q", "Q", "cm", "/F1", "(Hello)", "[", "]"]
    out = []
    n = 0
    while n < size:
        w = rng.choice(words)
        out.append(w)
        n += len(w) + 1
        if rng.random() < 0.12:
            out.append("\n")
    return " ".join(out).encode()[:size]


def binary_input(size):
    rng = random.Random(99)
    out = bytearray()
    while len(out) < size:
        kind = rng.random()
        if kind < 0.4:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
        elif kind < 0.7:
            out += bytes([rng.randrange(256)]) * rng.randrange(3, 300)
        else:
            # repeat something from the past, near or far
            if len(out) > 10:
                start = rng.randrange(max(0, len(out) - 30000), len(out) - 5)
                out += out[start:start + rng.randrange(3, 258)]
    return bytes(out[:size])


def zlib_fixed(data):
    c = zlib.compressobj(6, zlib.DEFLATED, 15, 9, zlib.Z_FIXED)
    return c.compress(data) + c.flush()


def dynamic_then_stored(a, b):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    raw = c.compress(a) + c.flush(zlib.Z_SYNC_FLUSH)  # byte-aligned, not final
    raw += bytes([1]) + struct.pack("<HH", len(b), len(b) ^ 0xFFFF) + b
    return b"\x78\x9c" + raw + struct.pack(">I", zlib.adler32(a + b))


def lzw_encode(data, early_change):
    """LZW as PDF uses it: 9 to 12-bit codes, most significant bit first,
    clear code 256 at the start and whenever the table is full, 257 at the end."""
    out_bits = []

    def emit(code, width):
        out_bits.append((code, width))

    table = {bytes([i]): i for i in range(256)}
    next_code = 258
    width = 9
    emit(256, width)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        emit(table[w], width)
        table[wc] = next_code
        next_code += 1
        if next_code + early_change > (1 << width) - 1 + 1 and width < 12:
            width += 1
        if next_code + early_change >= 4096 - 1:
            emit(256, width)
            table = {bytes([i]): i for i in range(256)}
            next_code = 258
            width = 9
        w = bytes([byte])
    if w:
        emit(table[w], width)
        # the decoder adds one entry for this code too, which may widen codes
        next_code += 1
        if next_code + early_change > (1 << width) - 1 + 1 and width < 12:
            width += 1
    emit(257, width)
    acc = 0
    n = 0
    out = bytearray()
    for code, wdt in out_bits:
        acc = (acc << wdt) | code
        n += wdt
        while n >= 8:
            n -= 8
            out.append((acc >> n) & 0xFF)
    if n:
        out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def tiff_lzw(data):
    """Strip data of a one-strip greyscale TIFF compressed by tiffcp."""
    width = 256
    height = len(data) // width
    data = data[:width * height]
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "in.tif")
        out = os.path.join(tmp, "out.tif")
        # minimal uncompressed little-endian TIFF
        entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 8), (259, 3, 1, 1),
                   (262, 3, 1, 1), (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, height),
                   (279, 4, 1, len(data))]
        ifd_offset = 8 + len(data)
        hdr = b"II*\x00" + struct.pack("<I", ifd_offset)
        ifd = struct.pack("<H", len(entries))
        for tag, typ, count, value in entries:
            if typ == 3:
                ifd += struct.pack("<HHIHH", tag, typ, count, value, 0)
            else:
                ifd += struct.pack("<HHII", tag, typ, count, value)
        ifd += struct.pack("<I", 0)
        with open(raw, "wb") as f:
            f.write(hdr + data + ifd)
        subprocess.run(["tiffcp", "-c", "lzw", "-r", str(height), raw, out], check=True)
        blob = open(out, "rb").read()
    # find StripOffsets and StripByteCounts in the first IFD
    assert blob[:2] == b"II"
    (ifd_offset,) = struct.unpack_from("<I", blob, 4)
    (count,) = struct.unpack_from("<H", blob, ifd_offset)
    offs = counts = None
    for i in range(count):
        tag, typ, cnt, val = struct.unpack_from("<HHII", blob, ifd_offset + 2 + 12 * i)
        if typ == 3:
            val &= 0xFFFF
        if tag == 273:
            offs = val
        if tag == 279:
            counts = val
    return data, blob[offs:offs + counts]


def main():
    text = text_input(40000)
    binary = binary_input(40000)
    write("text.bin", text)
    write("binary.bin", binary)
    for level in (0, 1, 6, 9):
        write("text_l%d.zlib" % level, zlib.compress(text, level))
    write("binary_l6.zlib", zlib.compress(binary, 6))
    write("text_fixed.zlib", zlib_fixed(text))
    stored_tail = binary[:40000]
    write("dynamic_stored.zlib", dynamic_then_stored(text[:5000], stored_tail))
    for ec in (0, 1):
        write("text_ec%d.lzw" % ec, lzw_encode(text[:30000], ec))
    tiff_in, tiff_out = tiff_lzw(binary[:256 * 100])
    assert tiff_in == binary[:256 * 100]
    write("binary_tiff.lzw", tiff_out)
    write("binary.a85", base64.a85encode(binary[:3001], wrapcol=72) + b"~>")


main()
