#!/usr/bin/python3
"""Builds small archives of our embedded-archive format, block by block, from a
readable description, fixing header CRCs, sizes and offsets. Used to make the
reader's test fixtures (tests/data/archive) and fuzz corpora; entries are
stored (method "0"). Run: /usr/bin/python3 tools/arcgen/arcgen.py [OUTDIR]
(without OUTDIR it rewrites tests/data/archive and fuzz/corpus/archive_headers)
"""
import hashlib
import os
import struct
import sys
import zlib

MARK = b"zpa!\x1a\x07\x00"
OLD_MARK = b"zpa^"
DOS_TIME = (45 << 25) | (6 << 21) | (15 << 16) | (12 << 11) | (30 << 5) | 10  # 2025-06-15 12:30:20


def head_crc(header_from_2):
    # low 16 bits of the inverted CRC-32 register == low 16 bits of zlib.crc32
    return zlib.crc32(header_from_2) & 0xFFFF


def block(btype, flags, body, crc=None, size=None):
    """A block header: CRC, type, flags, size, then body (after the prefix)."""
    hsize = 7 + len(body) if size is None else size
    tail = struct.pack("<BHH", btype, flags, hsize) + body
    c = head_crc(tail) if crc is None else crc
    return struct.pack("<H", c) + tail


def main_block(flags=0, encver=None, crc=None, old_comment=None):
    body = struct.pack("<HI", 0, 0)
    if encver is not None:
        flags |= 0x0200
        body += bytes([encver])
    if old_comment is not None:
        flags |= 0x0002
        hdr = block(0x73, flags, body, crc=crc, size=13 + len(old_comment))
        # the main header's CRC covers the 13 bytes that are read
        if crc is None:
            hdr = struct.pack("<H", head_crc(hdr[2:13])) + hdr[2:]
        return hdr + old_comment
    return block(0x73, flags, body, crc=crc)


def old_comment_block(text, method=0x30, ver=29, comm_crc=None):
    cc = (zlib.crc32(text) & 0xFFFF) if comm_crc is None else comm_crc
    body = struct.pack("<HBBH", len(text), ver, method, cc)
    hdr = block(0x75, 0, body, size=13 + len(text))
    return hdr + text


def encode_unicode_name(name8, wide):
    """Encoded UTF-16 name: high byte, then flag bytes with four 2-bit ops each."""
    high = 0
    for ch in wide:
        if ord(ch) > 0xFF:
            high = ord(ch) >> 8
            break
    ops = []
    data = []
    for ch in wide:
        c = ord(ch)
        if c < 0x100:
            ops.append(0)
            data.append(bytes([c]))
        elif (c >> 8) == high:
            ops.append(1)
            data.append(bytes([c & 0xFF]))
        else:
            ops.append(2)
            data.append(struct.pack("<H", c))
    out = bytearray([high])
    for i in range(0, len(ops), 4):
        group = ops[i:i + 4]
        f = 0
        for k, op in enumerate(group):
            f |= op << (6 - 2 * k)
        out.append(f)
        for d in data[i:i + 4]:
            out += d
    return bytes(out)


def derive_key(password, salt):
    raw = password.encode("utf-16-le") + (salt or b"")
    assert len(raw) <= 64, "longer passwords change the buffer while hashing"
    h = hashlib.sha1()
    iv = bytearray(16)
    for i in range(0x40000):
        h.update(raw)
        h.update(bytes([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]))
        if i % 0x4000 == 0:
            iv[i // 0x4000] = h.copy().digest()[19]
    d = h.digest()
    key = bytes(d[4 * w + 3 - j] for w in range(4) for j in range(4))
    return key, bytes(iv)


_key_cache = {}


def aes_cbc_encrypt(password, salt, data):
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    k = (password, salt)
    if k not in _key_cache:
        _key_cache[k] = derive_key(password, salt)
    key, iv = _key_cache[k]
    data = data + b"\0" * (-len(data) % 16)
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize()


def entry_block(name, data=b"", btype=0x74, flags=0, method=0x30, unpver=29, host=2, attr=0x20,
                crc=None, file_crc=None, unp_size=None, pack_size=None, wide=None, utf8=False,
                salt=None, password=None, ext_time=None, service_data=b"", hsize=None,
                packed=None, large=False):
    """A file (0x74) or service (0x7A) block with its packed data."""
    name8 = name.encode("latin-1") if isinstance(name, str) else name
    if password is not None:
        flags |= 0x0004
        packed = aes_cbc_encrypt(password, salt, data) if packed is None else packed
    if packed is None:
        packed = data
    if salt is not None:
        flags |= 0x0400
    name_field = name8
    if wide is not None:
        flags |= 0x0200
        name_field = wide.encode("utf-8") if utf8 else name8 + b"\0" + encode_unicode_name(name8, wide)
    if ext_time is not None:
        flags |= 0x1000
    if large:
        flags |= 0x0100
    psize = len(packed) if pack_size is None else pack_size
    usize = len(data) if unp_size is None else unp_size
    fcrc = zlib.crc32(data) if file_crc is None else file_crc
    body = struct.pack("<IIBIIBBHI", psize & 0xFFFFFFFF, usize & 0xFFFFFFFF, host, fcrc, DOS_TIME, unpver,
                       method, len(name_field), attr)
    if large:
        body += struct.pack("<II", psize >> 32, usize >> 32)
    body += name_field + service_data
    if salt is not None:
        body += salt
    if ext_time is not None:
        body += ext_time
    return block(btype, flags | 0x8000, body, crc=crc, size=hsize) + packed


def end_block(flags=0, extra=b""):
    return block(0x7B, flags, extra)


def encrypt_headers(password, blocks_after_main):
    """Headers after the main block: 8 salt bytes, then the header in 16-byte units."""
    out = b""
    for i, (hdr, data) in enumerate(blocks_after_main):
        salt = bytes([0x40 + i] * 8)
        out += salt + aes_cbc_encrypt(password, salt, hdr) + data
    return out


def split_header_data(entry):
    """(header bytes, packed data) of a block made by entry_block."""
    hsize = struct.unpack_from("<H", entry, 5)[0]
    return entry[:hsize], entry[hsize:]


def old_entry(name, data, ver=2, method=0, flags=0, checksum=None):
    c = 0
    for b in data:
        c = (c + b) & 0xFFFF
        c = ((c << 1) | (c >> 15)) & 0xFFFF
    if checksum is not None:
        c = checksum
    name8 = name.encode("latin-1")
    hsize = 21 + len(name8)
    hdr = struct.pack("<IIHHIBBBBB", len(data), len(data), c, hsize, DOS_TIME, 0x20, flags, ver, len(name8), method)
    return hdr + name8 + data


def old_archive(entries, flags=0, comment=None):
    body = b""
    if comment is not None:
        flags |= 0x02
        body = struct.pack("<H", len(comment)) + comment
    # the main header's size covers the comment
    return OLD_MARK + struct.pack("<HB", 7 + len(body), flags) + body + b"".join(entries)


def archive(*blocks, main=None):
    return MARK + (main if main is not None else main_block()) + b"".join(blocks)


HELLO = b"Hello, archive!\n"
BIG = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(70000))


def fixtures():
    f = {}
    f["stored.zpa"] = archive(
        entry_block("hello.txt", HELLO),
        entry_block("docs", flags=0x00E0, attr=0x10),
        entry_block("docs\\big.bin", BIG),
        entry_block("docs\\empty.txt", b""),
        end_block())
    f["solid.zpa"] = archive(
        entry_block("a.txt", b"first solid entry\n"),
        entry_block("b.txt", b"second solid entry\n", flags=0x0010),
        end_block(), main=main_block(0x0008))
    f["noend.zpa"] = archive(entry_block("hello.txt", HELLO))
    f["sfx.zpa"] = b"MZ" + b"\x90" * 998 + archive(entry_block("hello.txt", HELLO), end_block())
    f["unicode.zpa"] = archive(
        entry_block("na?ve.txt", b"encoded name\n", wide="na\u00efve\u4e2d.txt"),
        entry_block("ascii-wide.txt", b"usable ascii\n", wide="ascii-wide.txt"),
        entry_block("_", b"utf-8 name\n", wide="\u00e9t\u00e9.txt", utf8=True),
        end_block())
    f["comment.zpa"] = archive(
        entry_block("CMT", b"Archive comment text", btype=0x7A, method=0x30),
        entry_block("hello.txt", HELLO), end_block())
    f["oldcomment.zpa"] = archive(
        entry_block("hello.txt", HELLO), end_block(),
        main=main_block(0, old_comment=old_comment_block(b"old style comment")))
    f["badmain.zpa"] = archive(entry_block("hello.txt", HELLO), end_block(), main=main_block(crc=0x1234))
    f["encver.zpa"] = archive(entry_block("hello.txt", HELLO), end_block(), main=main_block(0, encver=37))
    f["badcrc.zpa"] = archive(entry_block("bad.txt", HELLO, file_crc=0x12345678), end_block())
    f["badhead.zpa"] = archive(entry_block("hello.txt", HELLO, crc=0xBEEF), end_block())
    f["headsize5.zpa"] = archive(entry_block("hello.txt", HELLO), block(0x74, 0, b"", size=5))
    f["truncprefix.zpa"] = archive(entry_block("hello.txt", HELLO)) + b"\x01\x02\x74"
    f["versions.zpa"] = archive(
        entry_block("v12.txt", HELLO, unpver=12),
        entry_block("v37.txt", HELLO, unpver=37),
        entry_block("v17.txt", HELLO, unpver=17, method=0x33),
        entry_block("v17empty.txt", b"", unpver=17, method=0x33),
        entry_block("v20.txt", HELLO, unpver=20, method=0x33),
        end_block())
    # A solid archive whose hidden first entry is of a version outside 13 to 36.
    f["solidversions.zpa"] = archive(
        entry_block("__rar_v37.txt", HELLO, unpver=37),
        entry_block("after.txt", HELLO, flags=0x0010),
        end_block(), main=main_block(0x0008))
    f["special.zpa"] = archive(
        entry_block("__rar_x.txt", b"hidden\n"),
        entry_block("label", b"", attr=0x08, host=0),
        entry_block("big4g.bin", b"", unp_size=0xFFFFFFFF, file_crc=0),
        entry_block("after.txt", HELLO),
        end_block())
    f["unsafe.zpa"] = archive(*[entry_block(n, ("payload of %s\n" % n).encode()) for n in UNSAFE_NAMES], end_block())
    salt = bytes(range(8))
    f["encrypted.zpa"] = archive(
        entry_block("secret.txt", b"top secret data, not a multiple of 16", password="pw", salt=salt),
        entry_block("old.txt", HELLO, password="pw", unpver=20, packed=HELLO),
        end_block())
    hdrs = [split_header_data(entry_block("hidden.txt", b"behind encrypted headers\n")),
            (end_block(), b"")]
    f["encheaders.zpa"] = MARK + main_block(0x0080 | 0x0100) + encrypt_headers("hdrpw", hdrs)
    # Encrypted headers and data; the first entry's data fails its CRC.
    hdrs = [split_header_data(entry_block("bad.txt", b"damaged under the header password\n", password="hdrpw",
                                          salt=salt, file_crc=0x12345678)),
            split_header_data(entry_block("good.txt", b"intact under the header password\n", password="hdrpw",
                                          salt=salt)),
            (end_block(), b"")]
    f["encheadersbad.zpa"] = MARK + main_block(0x0080 | 0x0100) + encrypt_headers("hdrpw", hdrs)
    # Two volumes, one entry split across them, old numbering (.zpa then .z00).
    part1, part2 = BIG[:30000], BIG[30000:]
    big_crc = zlib.crc32(BIG)
    f["multi.zpa"] = archive(
        entry_block("first.txt", HELLO),
        entry_block("split.bin", part1, flags=0x0002, unp_size=len(BIG), file_crc=big_crc),
        end_block(0x0001), main=main_block(0x0001 | 0x0100))
    f["multi.z00"] = archive(
        entry_block("split.bin", part2, flags=0x0001, unp_size=len(BIG), file_crc=big_crc),
        entry_block("last.txt", b"in the second volume\n"),
        end_block(), main=main_block(0x0001))
    f["lonely.zpa"] = archive(entry_block("first.txt", HELLO), end_block(0x0001), main=main_block(0x0001 | 0x0100))
    # New numbering, but no digits in the name to count up: no next volume.
    f["nodigit.zpa"] = archive(entry_block("first.txt", HELLO), end_block(0x0001),
                               main=main_block(0x0001 | 0x0010 | 0x0100))
    # Entries under different passwords.
    f["twopw.zpa"] = archive(
        entry_block("one.txt", b"under the first password\n", password="one", salt=salt),
        entry_block("two.txt", b"under the second password\n", password="two", salt=salt),
        entry_block("three.txt", b"also under the second\n", password="two", salt=salt),
        end_block())
    f["old.zpa"] = old_archive([old_entry("OLD.TXT", b"old layout data\n", method=0),
                                old_entry("OLDBAD.TXT", b"old layout data\n", method=0, checksum=1),
                                old_entry("V10.TXT", b"v10", ver=1, method=0)],
                               comment=b"old layout comment")
    # A later volume of the old layout: its first entry continues from the previous one.
    f["oldnext.z01"] = old_archive([old_entry("PART.TXT", b"rest of the file\n", method=0, flags=0x01)], flags=0x01)
    # A damaged copy of an entry (its data does not match its CRC), then the
    # good copy under the same name (another case).
    f["twocopies.zpa"] = archive(
        entry_block("maps\\twice.txt", b"damaged first copy\n", file_crc=0x12345678),
        entry_block("other.txt", HELLO),
        entry_block("MAPS\\Twice.txt", b"the good second copy\n"),
        end_block())
    f["notarchive.bin"] = b"This is not an archive at all." * 10
    return f


UNSAFE_NAMES = [
    "..\\..\\evil1.txt",
    "C:\\evil2.txt",
    "\\\\server\\share\\evil3.txt",
    "\\evil4.txt",
    "dir\\..\\..\\evil5.txt",
    "CON",
    "sub\\aux.txt",
    ".. \\evil6.txt",
    "sub\\...\\x.txt",
    "a:b.txt",
    "..",
]


def write_all(out, items, max_size=None):
    os.makedirs(out, exist_ok=True)
    for name, data in items.items():
        if max_size is None or len(data) < max_size:
            with open(os.path.join(out, name), "wb") as fh:
                fh.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "archive")
    items = fixtures()
    write_all(out, items)
    if len(sys.argv) <= 1:
        # the header reader's fuzz corpus: the small fixtures
        write_all(os.path.join(root, "fuzz", "corpus", "archive_headers"), items, max_size=4000)


if __name__ == "__main__":
    main()
