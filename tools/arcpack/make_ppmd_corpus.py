#!/usr/bin/python3
"""Makes the PPMd decoder's fuzz corpora: runs our packer with PPMd coding
(-p) on a few small inputs and keeps each entry's packed bytes behind its
4-byte unpacked size (fuzz/corpus/archive_ppmd), and the range-coded bytes
after the block header behind an order byte (fuzz/corpus/archive_ppmd_model);
the text entry also seeds the LZ decoder's corpus, whose target reaches PPMd
blocks with any heap size.
Run: /usr/bin/python3 tools/arcpack/make_ppmd_corpus.py ARCPACK
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

from make_lz_corpus import packed_entries

rng = random.Random(7)
INPUTS = {
    "text": b"abracadabra, abracadabra! " * 20 + b"the end\n",
    "runs": b"x" * 3000 + b"y" + b"x" * 500,  # escape + 5
    "repeats": bytes(rng.randrange(256) for _ in range(600)) * 3,  # escape + 4
    "escapes": bytes([2, 97, 2, 2, 98]) * 200,  # the escape character as a literal
    "noise": bytes(rng.randrange(256) for _ in range(3000)),
    "tiny": b"Q",
}


def round_trip_seeds(model_out):
    """Inputs of the model target's round-trip mode (top bit of the first
    byte): noise that fills the 1 MB heap once at order 64, and text."""
    r = random.Random(11)
    with open(os.path.join(model_out, "roundtrip-noise-o64"), "wb") as o:
        o.write(bytes([0x80 | 62]) + bytes(r.randrange(256) for _ in range(50000)))
    words = [b"stream ", b"object ", b"page ", b"font\n", b"glyph ", b"width "]
    with open(os.path.join(model_out, "roundtrip-text-o6"), "wb") as o:
        o.write(bytes([0x80 | 4]) + b"".join(r.choice(words) for _ in range(1000)))


def main():
    arcpack = sys.argv[1]
    corpora = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "corpus")
    out = os.path.join(corpora, "archive_ppmd")
    model_out = os.path.join(corpora, "archive_ppmd_model")
    os.makedirs(out, exist_ok=True)
    os.makedirs(model_out, exist_ok=True)
    round_trip_seeds(model_out)
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in INPUTS.items():
            src = os.path.join(tmp, name)
            with open(src, "wb") as fh:
                fh.write(data)
            arc = os.path.join(tmp, name + ".zpa")
            subprocess.check_call([arcpack, "-p", arc, "%s=%s" % (name, src)])
            with open(arc, "rb") as fh:
                for usize, packed in packed_entries(fh.read()):
                    with open(os.path.join(out, name + ".ppmd"), "wb") as o:
                        o.write(struct.pack("<I", usize) + packed)
                    # Flags (restart, order 6), memory byte, then the coded bytes.
                    assert packed[0] == 0xA5
                    with open(os.path.join(model_out, name + ".bin"), "wb") as o:
                        o.write(bytes([6 - 2]) + packed[2:])
                    if name == "text":
                        with open(os.path.join(corpora, "archive_lz", "ppmd-text"), "wb") as o:
                            o.write(struct.pack("<I", usize) + packed)


if __name__ == "__main__":
    main()
