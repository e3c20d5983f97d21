#!/usr/bin/python3
"""Deflate blocks whose Huffman codes run to 15 bits (literal/length and
distance codes longer than a decoder's first lookup), written bit by bit here
and checked against Python's zlib. Writes next to itself:
  long-codes.zlib  a complete dynamic block; long-codes.bin is what it holds
  long-codes-gap.zlib  the same codes less one 15-bit literal (an incomplete
                   set zlib refuses); after 300 good bytes the stream sends the
                   missing code.
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = []

    def field(self, value, n):  # least significant bit first
        self.bits += [(value >> i) & 1 for i in range(n)]

    def code(self, code, n):  # Huffman codes: most significant bit first
        self.bits += [(code >> (n - 1 - i)) & 1 for i in range(n)]

    def data(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            out.append(sum(b << k for k, b in enumerate(self.bits[i:i + 8])))
        return bytes(out)


def canonical(lengths):
    count = [0] * 16
    for n in lengths.values():
        count[n] += 1
    code, nxt = 0, [0] * 16
    for n in range(1, 16):
        code = (code + count[n - 1]) << 1
        nxt[n] = code
    codes = {}
    for sym in sorted(lengths):
        n = lengths[sym]
        codes[sym] = (nxt[n], n)
        nxt[n] += 1
    return codes


LITERALS = list(range(97, 97 + 15))  # 'a'.. : lengths 1..13, 'n' and 'o' 15
LIT = {s: i + 1 for i, s in enumerate(LITERALS[:13])}
LIT[LITERALS[13]] = 15
LIT[LITERALS[14]] = 15
LIT[256] = 15  # end of block
LIT[264] = 15  # match length 10
DIST = {s: s + 1 for s in range(14)}  # distance symbol s: length s + 1
DIST[14] = 15  # distances 129-192 (6 extra bits)
DIST[15] = 15
# complete: sum of 2^-n is 1 for both


def block(lit, dist, body):
    b = Bits()
    b.field(1, 1)  # final
    b.field(2, 2)  # dynamic
    b.field(286 - 257, 5)
    b.field(30 - 1, 5)
    b.field(19 - 4, 4)
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    for sym in order:  # code lengths 0..15 each a 4-bit code
        b.field(4 if sym < 16 else 0, 3)
    cl = canonical({s: 4 for s in range(16)})
    for s in range(286):
        c, n = cl[lit.get(s, 0)]
        b.code(c, n)
    for s in range(30):
        c, n = cl[dist.get(s, 0)]
        b.code(c, n)
    lc, dc = canonical(lit), canonical(dist)
    body(b, lc, dc)
    return b.data()


def wrap(raw, expect):
    return b"\x78\x01" + raw + expect_adler(expect)


def expect_adler(data):
    return zlib.adler32(data).to_bytes(4, "big")


def main():
    out = bytearray()

    def good(b, lc, dc, stop_with=None):
        for i in range(300):  # every literal, the long ones too
            s = LITERALS[(i * 7) % 15]
            b.code(*lc[s])
            out.append(s)
        if stop_with:
            b.code(*stop_with)
            return
        b.code(*lc[264])  # length 10 at distance 129 + 37, then 1
        b.code(*dc[14])
        b.field(37, 6)
        out.extend(out[-166:][:10])
        b.code(*lc[264])
        b.code(*dc[0])
        out.extend(bytes([out[-1]]) * 10)
        b.code(*lc[256])

    raw = block(LIT, DIST, good)
    expect = bytes(out)
    data = wrap(raw, expect)
    assert zlib.decompress(data) == expect
    with open(os.path.join(HERE, "long-codes.zlib"), "wb") as f:
        f.write(data)
    with open(os.path.join(HERE, "long-codes.bin"), "wb") as f:
        f.write(expect)

    # Drop 'o' (15 bits): its code becomes a gap; send it after 300 bytes.
    lit = dict(LIT)
    del lit[LITERALS[14]]
    literals = LITERALS[:14]  # 'n' still 15 bits
    (gap_code,) = set(canonical(LIT).values()) - set(canonical(lit).values())

    def gap(b, lc, dc):
        for i in range(300):
            s = literals[(i * 5) % 14]
            b.code(*lc[s])
        b.code(*gap_code)
        b.code(*lc[256])

    raw = block(lit, DIST, gap)
    with open(os.path.join(HERE, "long-codes-gap.zlib"), "wb") as f:
        f.write(b"\x78\x01" + raw + b"\0\0\0\0")


if __name__ == "__main__":
    main()
