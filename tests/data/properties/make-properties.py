#!/usr/bin/python3
"""Writes the document-properties fixtures:
props-plain.pdf: an information dictionary (every field, dates), two pages
(page 1 612 x 792); page 1 an embedded subset TrueType font ABCDEF+Arial
(WinAnsiEncoding), page 2 the standard Helvetica (not embedded) and a
subset font that is not embedded (GHIJKL+Sub);
props-rc4-40.pdf, props-aes-128.pdf, props-noprint.pdf: the same encrypted
by qpdf with an empty user password (they open without a prompt): 40-bit
RC4, 128-bit AES, and 128-bit RC4 without printing;
props-rc4-cf-128.pdf, props-rc4-44.pdf: the same encrypted here (RC4, empty
user password, owner password "owner"): through a crypt filter (V 4, R 4,
CFM V2) whose /Length 16 gives a 16-byte key, with no /Length beside it;
and with /Length 44 (V 2, R 3), a 5-byte key (44 / 8 bytes). qpdf checks
that both decrypt to the plain document (the second as the same file with
/Length 40: qpdf refuses a length that is not a multiple of 8);
many-fonts.pdf: 400 small pages, each with four fonts of names of its own
(1,600 fonts in all, in object streams, one shared embedded TrueType program), for closing the
fonts page while it fills.

Run from anywhere: /usr/bin/python3 tests/data/properties/make-properties.py
"""
import hashlib
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import numbered_document  # noqa: E402

TTF = open(os.path.join(HERE, "..", "font", "tt-unicode.ttf"), "rb").read()


def truetype(base, descriptor):
    return ("<< /Type /Font /Subtype /TrueType /BaseFont /%s /FirstChar 65 /LastChar 65 /Widths [600] "
            "/Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (base, descriptor))


def descriptor(name, file_obj):
    return ("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0 "
            "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % (name, file_obj))


PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
FILE_ID = bytes.fromhex("0123456789ABCDEF0123456789ABCDEF")
PERMISSIONS = -4


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for c in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(c ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def rc4_passes(key, data):
    # The first pass with the key, then 19 with each byte xor'ed with the pass.
    for i in range(20):
        data = rc4(bytes(b ^ i for b in key), data)
    return data


class Rc4Encryption:
    """The standard security handler's RC4 encryption (revision 3 and 4) with
    a key of n bytes, an empty user password and the owner password given."""

    def __init__(self, n, owner=b"owner"):
        self.n = n
        k = hashlib.md5((owner + PAD)[:32]).digest()
        for _ in range(50):
            k = hashlib.md5(k).digest()
        self.o = rc4_passes(k[:n], PAD)
        d = hashlib.md5(PAD + self.o + PERMISSIONS.to_bytes(4, "little", signed=True) + FILE_ID).digest()
        for _ in range(50):
            d = hashlib.md5(d[:n]).digest()
        self.key = d[:n]
        self.u = rc4_passes(self.key, hashlib.md5(PAD + FILE_ID).digest()) + bytes(16)

    def data(self, num, gen, data):
        k = hashlib.md5(self.key + num.to_bytes(3, "little") + gen.to_bytes(2, "little")).digest()
        return rc4(k[:min(self.n + 5, 16)], data)

    def trailer(self, encrypt_obj):
        return "/Encrypt %d 0 R /ID [<%s> <%s>]" % (encrypt_obj, FILE_ID.hex(), FILE_ID.hex())

    def dictionary(self, entries):
        return "<< /Filter /Standard %s /O <%s> /U <%s> /P %d >>" % (entries, self.o.hex(), self.u.hex(), PERMISSIONS)


def literal_strings(body, num, enc):
    """The body with each literal string (no parentheses or escapes inside)
    written as the hex string of its encrypted bytes."""
    return re.sub(r"\(([^()\\]*)\)", lambda m: "<%s>" % enc.data(num, 0, m.group(1).encode("latin-1")).hex(), body)


def encrypted(enc, encrypt_entries):
    objs, streams = plain_objects()
    objs = {n: literal_strings(body, n, enc) for n, body in objs.items()}
    streams = {n: (extra, enc.data(n, 0, data)) for n, (extra, data) in streams.items()}
    objs[40] = enc.dictionary(encrypt_entries)
    return numbered_document(objs, streams, trailer="/Root 1 0 R /Info 30 0 R " + enc.trailer(40))


def check_with_qpdf(path, data):
    """qpdf reads the file with the empty user password and finds the plain
    document's page content."""
    with open(path + ".qpdf-in", "wb") as f:
        f.write(data)
    out = path + ".qpdf-check"
    subprocess.run(["qpdf", "--password=", "--decrypt", "--stream-data=uncompress", path + ".qpdf-in", out],
                   check=True)
    data = open(out, "rb").read()
    os.remove(path + ".qpdf-in")
    os.remove(out)
    if b"(AAA) Tj" not in data or b"(Properties Test)" not in data:
        raise SystemExit("%s: qpdf does not read the plain document back" % path)


def plain():
    objs, streams = plain_objects()
    return numbered_document(objs, streams, trailer="/Root 1 0 R /Info 30 0 R")


def plain_objects():
    objs, streams = {}, {}
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"
    objs[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> "
               "/Contents 20 0 R >>")
    objs[4] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
               "/Resources << /Font << /F2 12 0 R /F3 13 0 R >> >> /Contents 21 0 R >>")
    objs[10] = truetype("ABCDEF+Arial", 11)
    objs[11] = descriptor("ABCDEF+Arial", 14)
    objs[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    objs[13] = "<< /Type /Font /Subtype /Type1 /BaseFont /GHIJKL+Sub /FirstChar 65 /LastChar 65 /Widths [600] >>"
    streams[14] = ("/Length1 %d " % len(TTF), TTF)
    streams[20] = ("", b"BT /F1 24 Tf 72 700 Td (AAA) Tj ET")
    streams[21] = ("", b"BT /F2 12 Tf 10 150 Td (Hello) Tj /F3 12 Tf (A) Tj ET")
    objs[30] = ("<< /Title (Properties Test) /Author (Pindle Tester) /Subject (Fonts and security) "
                "/Keywords (pdf, fonts) /Creator (make-properties.py) /Producer (pdfgen) "
                "/CreationDate (D:20261213101500) /ModDate (D:20261213111600) >>")
    return objs, streams


def many_fonts(pages=400, per_page=4):
    objs, streams = {}, {}
    first_page = 10
    kids = " ".join("%d 0 R" % (first_page + 3 * i) for i in range(pages))
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)
    streams[3] = ("/Length1 %d " % len(TTF), TTF)
    font_obj = first_page + 3 * pages
    for i in range(pages):
        page, content, fonts = first_page + 3 * i, first_page + 3 * i + 1, first_page + 3 * i + 2
        names = []
        for k in range(per_page):
            n = i * per_page + k
            name = "%s+Font%04d" % ("ABCDEF" if n % 2 else "GHIJKL", n)
            objs[font_obj] = truetype(name, font_obj + 1)
            objs[font_obj + 1] = descriptor(name, 3)
            names.append("/F%d %d 0 R" % (k, font_obj))
            font_obj += 2
        objs[fonts] = "<< /Font << %s >> >>" % " ".join(names)
        objs[page] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources %d 0 R /Contents %d 0 R >>"
                      % (fonts, content))
        text = b"BT " + b" ".join(b"/F%d 10 Tf 10 %d Td (A) Tj" % (k, 10) for k in range(per_page)) + b" ET"
        streams[content] = ("", text)
    objs[font_obj] = "<< /Title (Many fonts) >>"
    return numbered_document(objs, streams, trailer="/Root 1 0 R /Info %d 0 R" % font_obj)


def main():
    base = os.path.join(HERE, "props-plain.pdf")
    with open(base, "wb") as f:
        f.write(plain())
    for name, args in (("props-rc4-40", ["40"]), ("props-aes-128", ["128", "--use-aes=y"]),
                       ("props-noprint", ["128", "--use-aes=n", "--print=none"])):
        subprocess.run(["qpdf", "--allow-weak-crypto", "--static-id", "--object-streams=disable",
                        "--encrypt", "", "owner"] + args + ["--", base, os.path.join(HERE, name + ".pdf")], check=True)
    for name, enc, entries, checked in (
            ("props-rc4-cf-128", Rc4Encryption(16),
             "/V 4 /R 4 /CF << /StdCF << /CFM /V2 /Length 16 /AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF",
             None),
            ("props-rc4-44", Rc4Encryption(5), "/V 2 /R 3 /Length 44", (b"/Length 44 ", b"/Length 40 "))):
        path = os.path.join(HERE, name + ".pdf")
        data = encrypted(enc, entries)
        with open(path, "wb") as f:
            f.write(data)
        check_with_qpdf(path, data.replace(*checked) if checked else data)
    # Object streams keep the many font dictionaries small on disk.
    loose = os.path.join(HERE, "many-fonts-loose.pdf")
    with open(loose, "wb") as f:
        f.write(many_fonts())
    subprocess.run(["qpdf", "--static-id", "--object-streams=generate", "--compress-streams=y", loose,
                    os.path.join(HERE, "many-fonts.pdf")], check=True)
    os.remove(loose)


main()
