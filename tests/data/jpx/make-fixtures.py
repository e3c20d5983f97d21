#!/usr/bin/python3
"""Makes the JPEG 2000 fixtures of tests/jpx with openjpeg's opj_compress and
opj_decompress (run once; the outputs are checked in).

Every fixture is encoded from a small synthetic image. Lossless fixtures are
checked against the samples the decoder must deliver, worked out here from
the source; lossy ones against opj_decompress's output with a tolerance.
JP2 boxes that opj_compress does not write (palette, component mapping,
channel definitions) are added by the small box writer below.

manifest.txt, one fixture a line:
  NAME FILE EXPECTED TOLERANCE   (EXPECTED: a PGM / PPM, or a .raw of the
                                  delivered bytes when it is neither)
  NAME FILE !reason              (the decode must fail, errorText holding
                                  reason)
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402

W, H = 33, 27


def pattern(w, h, comps, depth, seed):
    """Planes of gradients plus noise, values within depth bits."""
    rnd = random.Random(seed)
    top = (1 << depth) - 1
    planes = []
    for c in range(comps):
        plane = []
        for y in range(h):
            row = []
            for x in range(w):
                v = ((x * (5 + 3 * c) + y * (7 - c)) * top) // (w * 5 + h * 7) + rnd.randint(-top // 20, top // 20)
                row.append(max(0, min(top, v)))
            plane.append(row)
        planes.append(plane)
    return planes


def write_pnm(path, planes, depth=8):
    h, w = len(planes[0]), len(planes[0][0])
    magic = b"P5" if len(planes) == 1 else b"P6"
    top = (1 << depth) - 1
    out = bytearray(b"%s\n%d %d\n%d\n" % (magic, w, h, top))
    for y in range(h):
        for x in range(w):
            for p in planes:
                v = p[y][x]
                out += bytes([v]) if depth <= 8 else struct.pack(">H", v)
    with open(path, "wb") as f:
        f.write(out)


def write_raw(path, planes, depth, signed=False):
    """opj_compress's raw input: planar, big-endian above 8 bits."""
    out = bytearray()
    for p in planes:
        for row in p:
            for v in row:
                if depth <= 8:
                    out += struct.pack("b" if signed else "B", v)
                else:
                    out += struct.pack(">h" if signed else ">H", v)
    with open(path, "wb") as f:
        f.write(out)


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def jp2(codestream, w, h, nc, bpc, extra_header=b"", enum_cs=16):
    ihdr = box(b"ihdr", struct.pack(">IIHBBBB", h, w, nc, bpc - 1, 7, 0, 0))
    colr = box(b"colr", struct.pack(">BBBI", 1, 0, 0, enum_cs))
    return (box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 " + struct.pack(">I", 0) + b"jp2 ") +
            box(b"jp2h", ihdr + colr + extra_header) + box(b"jp2c", codestream))


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    tmp = tempfile.mkdtemp()
    manifest = []

    def out(name):
        return os.path.join(HERE, name)

    def encode(src, name, opts, raw=None):
        # Five resolutions at most: the images are 27 rows high.
        args = ["opj_compress", "-i", src, "-o", out(name)] + opts + ([] if "-n" in opts else ["-n", "5"])
        if raw:
            args += ["-F", raw]
        run(args)

    def lossy(name, src_pnm, opts, tol=2):
        encode(src_pnm, name, opts)
        ext = ".ppm" if src_pnm.endswith(".ppm") else ".pgm"
        exp = name.rsplit(".", 1)[0] + "-expected" + ext
        run(["opj_decompress", "-i", out(name), "-o", out(exp)])
        manifest.append("%s %s %s %d" % (name.rsplit(".", 1)[0], name, exp, tol))

    # 8-bit RGB and grey sources; their PNM files are the lossless expectations.
    rgb = pattern(W, H, 3, 8, 1)
    write_pnm(out("rgb.ppm"), rgb)
    grey = pattern(W, H, 1, 8, 2)
    write_pnm(out("grey.pgm"), grey)

    lossless = [
        ("grey-53", "grey.pgm", []),
        ("rgb-rct", "rgb.ppm", []),
        ("rgb-no-mct", "rgb.ppm", ["-mct", "0"]),
        ("rgb-layers", "rgb.ppm", ["-r", "30,10,1"]),
        ("rgb-rlcp", "rgb.ppm", ["-p", "RLCP"]),
        ("rgb-rpcl", "rgb.ppm", ["-p", "RPCL", "-r", "20,1"]),
        ("rgb-pcrl", "rgb.ppm", ["-p", "PCRL"]),
        ("rgb-cprl", "rgb.ppm", ["-p", "CPRL", "-r", "5,1"]),
        ("rgb-tiles", "rgb.ppm", ["-t", "16,16", "-n", "3"]),
        ("rgb-tileparts-r", "rgb.ppm", ["-t", "16,12", "-n", "3", "-TP", "R", "-p", "RLCP"]),
        ("rgb-tileparts-l", "rgb.ppm", ["-t", "20,16", "-n", "2", "-TP", "L", "-r", "10,1"]),
        ("rgb-tileparts-c", "rgb.ppm", ["-t", "32,32", "-n", "4", "-TP", "C", "-p", "CPRL"]),
        ("rgb-offsets", "rgb.ppm", ["-d", "5,3", "-T", "2,1", "-t", "13,11", "-n", "2"]),
        # Narrow edge tiles whose lowest resolutions are empty: those have no packets.
        ("rgb-empty-resolutions", "rgb.ppm", ["-d", "7,9", "-t", "24,11", "-n", "4", "-p", "RPCL"]),
        ("rgb-sop-eph", "rgb.ppm", ["-SOP", "-EPH", "-r", "8,1"]),
        ("rgb-small-blocks", "rgb.ppm", ["-b", "8,4", "-n", "2"]),
        ("grey-no-levels", "grey.pgm", ["-n", "1"]),
        ("grey-many-levels", "grey.pgm", ["-n", "6", "-d", "32,32"]),
    ]
    for name, src, opts in lossless:
        encode(out(src), name + ".j2k", opts)
        manifest.append("%s %s.j2k %s 0" % (name, name, src))
    encode(out("rgb.ppm"), "rgb-rct.jp2", [])
    manifest.append("rgb-jp2 rgb-rct.jp2 rgb.ppm 0")

    lossy("rgb-97.j2k", out("rgb.ppm"), ["-I", "-r", "12"])
    lossy("rgb-97-layers.j2k", out("rgb.ppm"), ["-I", "-r", "40,12,4", "-p", "RLCP"])
    lossy("rgb-97-tiles.j2k", out("rgb.ppm"), ["-I", "-r", "10", "-t", "16,16", "-n", "3", "-p", "CPRL"])
    lossy("grey-97.j2k", out("grey.pgm"), ["-I", "-r", "6"])
    lossy("rgb-53-truncated.j2k", out("rgb.ppm"), ["-r", "25"])

    # 12 and 16 bits: delivered as their top 8 bits.
    for depth in (12, 16):
        planes = pattern(W, H, 1, depth, 3 + depth)
        raw = os.path.join(tmp, "g%d.raw" % depth)
        write_raw(raw, planes, depth)
        name = "grey-%d" % depth
        encode(raw, name + ".j2k", [], "%d,%d,1,%d,u" % (W, H, depth))
        write_pnm(out(name + "-expected.pgm"), [[[v >> (depth - 8) for v in row] for row in planes[0]]])
        manifest.append("%s %s.j2k %s-expected.pgm 0" % (name, name, name))
    # Lossy 12 and 16 bits: against opj_decompress's output reduced to 8 bits.
    for depth in (12, 16):
        planes = pattern(W, H, 3, depth, 20 + depth)
        raw = os.path.join(tmp, "rgb%d.raw" % depth)
        write_raw(raw, planes, depth)
        name = "rgb-%d-97" % depth
        encode(raw, name + ".j2k", ["-I", "-r", "6"], "%d,%d,3,%d,u" % (W, H, depth))
        run(["opj_decompress", "-i", out(name + ".j2k"), "-o", os.path.join(tmp, name + ".ppm")])
        # opj_decompress writes 16-bit PNM samples (maxval 2^depth - 1).
        data = open(os.path.join(tmp, name + ".ppm"), "rb").read()
        vals = struct.unpack(">%dH" % (W * H * 3), data[-W * H * 6:])
        with open(out(name + "-expected.ppm"), "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (W, H) + bytes(v >> (depth - 8) for v in vals))
        manifest.append("%s %s.j2k %s-expected.ppm 2" % (name, name, name))

    # Signed 8-bit samples: delivered as their two's-complement bytes.
    splanes = [[[v - 128 for v in row] for row in pattern(W, H, 1, 8, 30)[0]]]
    raw = os.path.join(tmp, "signed.raw")
    write_raw(raw, splanes, 8, signed=True)
    encode(raw, "grey-signed.j2k", [], "%d,%d,1,8,s" % (W, H))
    with open(out("grey-signed-expected.pgm"), "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (W, H) + bytes(v & 0xFF for row in splanes[0] for v in row))
    manifest.append("grey-signed grey-signed.j2k grey-signed-expected.pgm 0")

    # Subsampled components. Pixel (x, y) takes sample (ceil(x / dx),
    # ceil(y / dy)) of a component, the last one past its edge. The image is
    # 34 x 28 because opj_compress reads raw planes of other sizes wrongly.
    sw, sh = 34, 28
    for name, subs in (("rgb-subsampled", [(1, 1), (2, 2), (2, 2)]), ("rgb-subsampled-mixed", [(1, 1), (2, 1), (1, 2)])):
        planes = [pattern(-(-sw // dx), -(-sh // dy), 1, 8, 40 + k)[0] for k, (dx, dy) in enumerate(subs)]
        raw = os.path.join(tmp, name + ".raw")
        write_raw(raw, planes, 8)
        spec = ":".join("%dx%d" % s for s in subs)
        encode(raw, name + ".j2k", ["-mct", "0", "-n", "3"], "%d,%d,3,8,u@%s" % (sw, sh, spec))
        exp = []
        for p, (dx, dy) in zip(planes, subs):
            cw, ch = len(p[0]), len(p)
            exp.append([[p[min(-(-y // dy), ch - 1)][min(-(-x // dx), cw - 1)] for x in range(sw)] for y in range(sh)])
        write_pnm(out(name + "-expected.ppm"), exp)
        manifest.append("%s %s.j2k %s-expected.ppm 0" % (name, name, name))

    # One bit a sample, 10 wide: each row of the delivered data is padded
    # to two bytes.
    bw, bh = 10, 4
    bits = [[(x + y) % 2 if x < 7 else 1 for x in range(bw)] for y in range(bh)]
    raw = os.path.join(tmp, "bilevel.raw")
    write_raw(raw, [bits], 8)
    encode(raw, "bilevel.j2k", ["-n", "2"], "%d,%d,1,1,u" % (bw, bh))
    packed = bytearray()
    for row in bits:
        v = int("".join(map(str, row)) + "0" * 6, 2)
        packed += struct.pack(">H", v)
    with open(out("bilevel-expected.raw"), "wb") as f:
        f.write(packed)
    manifest.append("bilevel bilevel.j2k bilevel-expected.raw 0")

    # Palette: an index image with a 3-column palette and a component map.
    entries = 37
    rnd = random.Random(50)
    # Neighbouring entries have neighbouring colours, so that the page
    # rendered from it compares well under resampling.
    pal = [(i * 255 // entries, 255 - i * 200 // entries, (i * 97 // entries + rnd.randrange(8))) for i in range(entries)]
    idx = [[min(entries - 1, (x + 2 * y) * entries // (W + 2 * H) + (x * y) % 2) for x in range(W)] for y in range(H)]
    write_pnm(os.path.join(tmp, "idx.pgm"), [idx])
    run(["opj_compress", "-i", os.path.join(tmp, "idx.pgm"), "-o", os.path.join(tmp, "idx.j2k"), "-n", "5"])
    cs = open(os.path.join(tmp, "idx.j2k"), "rb").read()
    pclr = box(b"pclr", struct.pack(">HB", entries, 3) + bytes([7, 7, 7]) + b"".join(bytes(e) for e in pal))
    cmap = box(b"cmap", b"".join(struct.pack(">HBB", 0, 1, k) for k in range(3)))
    with open(out("palette.jp2"), "wb") as f:
        f.write(jp2(cs, W, H, 1, 8, pclr + cmap))
    write_pnm(out("palette-expected.ppm"), [[[pal[i][k] for i in row] for row in idx] for k in range(3)])
    manifest.append("palette palette.jp2 palette-expected.ppm 0")

    # Channel definitions: four components stored as B, G, R, alpha; the
    # definitions put them in R, G, B order and mark the last as opacity.
    planes = pattern(W, H, 4, 8, 60)
    raw = os.path.join(tmp, "bgra.raw")
    write_raw(raw, planes, 8)
    run(["opj_compress", "-i", raw, "-o", os.path.join(tmp, "bgra.j2k"), "-F", "%d,%d,4,8,u" % (W, H), "-n", "5"])
    cs = open(os.path.join(tmp, "bgra.j2k"), "rb").read()
    cdef = box(b"cdef", struct.pack(">H", 4) + struct.pack(">HHH", 0, 0, 3) + struct.pack(">HHH", 1, 0, 2) +
               struct.pack(">HHH", 2, 0, 1) + struct.pack(">HHH", 3, 1, 0))
    with open(out("bgra-cdef.jp2"), "wb") as f:
        f.write(jp2(cs, W, H, 4, 8, cdef))
    write_pnm(out("bgra-cdef-expected.ppm"), [planes[2], planes[1], planes[0]])
    manifest.append("bgra-cdef bgra-cdef.jp2 bgra-cdef-expected.ppm 0")

    # Features the decoder turns down.
    unsupported = [
        ("precincts", ["-c", "[16,16]"], "several precincts per resolution"),
        ("cb-bypass", ["-M", "1"], "code-block style options 0x01"),
        ("cb-termall", ["-M", "4"], "code-block style options 0x04"),
        ("poc", ["-POC", "T1=0,0,1,2,3,CPRL", "-n", "3"], "progression order changes"),
        ("roi", ["-ROI", "c=0,U=3"], "a region of interest"),
    ]
    for name, opts, reason in unsupported:
        encode(out("grey.pgm"), "unsupported-%s.j2k" % name, opts)
        manifest.append("unsupported-%s unsupported-%s.j2k !%s" % (name, name, reason))

    make_render_fixture(out)

    with open(out("manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


def make_render_fixture(out):
    """jpx-page.pdf: three JPEG 2000 images with no colour space or bit depth
    in their dictionaries (the decoder's answers stand in), each drawn at
    its own size, so that at 72 dpi a page pixel is an image pixel (the
    reference renderer smooths enlarged images); reference by mutool."""
    images = [("rgb-rct.jp2", 33, 27), ("palette.jp2", 33, 27), ("grey-16.j2k", 33, 27)]
    objs = []
    content = b""
    xobjs = b""
    for k, (name, w, h) in enumerate(images):
        data = open(out(name), "rb").read()
        objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /Filter /JPXDecode /Length %d >>\n"
                    b"stream\n" % (w, h, len(data)) + data + b"\nendstream")
        content += b"q %d 0 0 %d %d 6 cm /Im%d Do Q\n" % (w, h, 6 + k * 39, k)
        xobjs += b"/Im%d %d 0 R " % (k, 5 + k)
    head = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 123 39] /Resources << /XObject << " + xobjs +
        b">> >> /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    ]
    with open(out("jpx-page.pdf"), "wb") as f:
        f.write(numbered_document(head + objs, version="1.5"))
    for dpi in (72,):
        run(["mutool", "draw", "-q", "-r", str(dpi), "-c", "rgb", "-o", out("jpx-page-%d.png" % dpi), out("jpx-page.pdf"), "1"])


if __name__ == "__main__":
    sys.exit(main())
