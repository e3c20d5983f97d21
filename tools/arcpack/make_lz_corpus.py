#!/usr/bin/python3
"""Makes the LZ decoder's fuzz corpus (fuzz/corpus/archive_lz): runs our packer
on a few small inputs and keeps each entry's packed bytes behind its 4-byte
unpacked size. Run: /usr/bin/python3 tools/arcpack/make_lz_corpus.py ARCPACK
"""
import os
import struct
import subprocess
import sys
import tempfile

INPUTS = {
    "text": b"abracadabra, abracadabra! " * 20 + b"the end\n",
    "runs": b"x" * 3000 + b"y" + b"x" * 500,
    "mixed": bytes((i * 7 + (i >> 5)) & 0xFF for i in range(2000)) + b"alpha beta gamma " * 40,
    "tiny": b"Q",
}


def packed_entries(archive):
    """(unpacked size, packed bytes) of each file block after the main block."""
    pos = 7 + 13
    while pos + 7 <= len(archive):
        btype, flags, hsize = struct.unpack_from("<BHH", archive, pos + 2)
        if btype != 0x74:
            break
        psize, usize = struct.unpack_from("<II", archive, pos + 7)
        yield usize, archive[pos + hsize:pos + hsize + psize]
        pos += hsize + psize


def main():
    arcpack = sys.argv[1]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "corpus", "archive_lz")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in INPUTS.items():
            src = os.path.join(tmp, name)
            with open(src, "wb") as fh:
                fh.write(data)
            arc = os.path.join(tmp, name + ".zpa")
            subprocess.check_call([arcpack, arc, "%s=%s" % (name, src)])
            with open(arc, "rb") as fh:
                for usize, packed in packed_entries(fh.read()):
                    with open(os.path.join(out, name + ".lz"), "wb") as o:
                        o.write(struct.pack("<I", usize) + packed)


if __name__ == "__main__":
    main()
