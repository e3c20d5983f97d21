#!/usr/bin/python3
"""Writes the small seed corpora of the stream fuzz targets."""
import importlib.util
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
spec = importlib.util.spec_from_file_location(
    "fixtures", os.path.join(ROOT, "..", "tests", "data", "streams", "make_fixtures.py"))


def lzw_module():
    # make_fixtures.py runs main() on import; load only its functions.
    src = open(spec.origin).read().replace("\nmain()\n", "\n")
    ns = {"__file__": spec.origin}
    exec(compile(src, spec.origin, "exec"), ns)
    return ns


def put(target, name, data):
    d = os.path.join(ROOT, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


fx = lzw_module()
text = fx["text_input"](3000)
binary = fx["binary_input"](2000)

put("streams_flate", "l6", zlib.compress(text, 6))
put("streams_flate", "l0", zlib.compress(binary[:300], 0))
put("streams_flate", "fixed", fx["zlib_fixed"](text[:500]))
put("streams_flate", "dynamic_stored", fx["dynamic_then_stored"](text[:400], binary[:200]))
rows = bytes([2, 1, 2, 3, 2, 1, 1, 1, 4, 9, 9, 9, 1, 0, 0, 0])
put("streams_flate", "png_up", bytes([0x80 | 3 | (3 << 3), 2, 0]) + zlib.compress(rows))
put("streams_flate", "tiff", bytes([0x80 | 0 | (3 << 3), 3, 2]) + zlib.compress(binary[:240]))

put("streams_lzw", "ec1", bytes([1]) + fx["lzw_encode"](text, 1))
put("streams_lzw", "ec0", bytes([0]) + fx["lzw_encode"](text[:1500], 0))
put("streams_lzw", "predicted", bytes([3]) + fx["lzw_encode"](bytes([2, 1, 2, 3, 2, 1, 1, 1]) * 20, 1))

put("streams_text_decoders", "hex", b"48656c6c6f 2c20 776f726c64>")
put("streams_text_decoders", "a85", b"87cURD]i,\"Ebo80z~>")
put("streams_text_decoders", "rl", bytes([2, 65, 66, 67, 254, 120, 128]))

put("streams_encoders", "text", text[:700])
put("streams_encoders", "runs", b"\0\0\0\0AAAAAAAAAAAAAB" + bytes(range(200)))

put("streams_filter_chain", "hex_flate", bytes([2, 0b00010000, 43, 3]) + zlib.compress(text[:200]).hex().encode() + b">")
put("streams_filter_chain", "lzw", bytes([1, 2, 43, 3]) + fx["lzw_encode"](text[:400], 1))
