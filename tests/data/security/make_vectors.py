#!/usr/bin/python3
"""Makes the encrypted fixtures with qpdf and a table of what the security
handler must derive from them (vectors.inc). qpdf is the oracle for the file
key (--show-encryption-key). Run from anywhere; writes beside this script."""
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import simple_document  # noqa: E402

CONTENT = b"BT /F1 12 Tf 72 700 Td (Hello encrypted world) Tj ET"

# name, user password, owner password, qpdf --encrypt arguments
CASES = [
    ("rc4-40", "user", "owner", ["40"]),
    ("rc4-128", "user", "owner", ["128", "--use-aes=n"]),
    ("aes-128", "user", "owner", ["128", "--use-aes=y"]),
    ("aes-256", "user", "owner", ["256"]),
    ("empty-user", "", "owner", ["128", "--use-aes=n"]),
    ("restricted", "user", "owner", ["128", "--use-aes=n", "--print=none", "--extract=n", "--accessibility=n"]),
    ("no-metadata", "user", "owner", ["128", "--use-aes=y", "--cleartext-metadata"]),
]


def hexstr(b):
    return "".join("\\x%02x" % c for c in b)


def main():
    plain = os.path.join(here, "plain.pdf")
    with open(plain, "wb") as f:
        f.write(simple_document([CONTENT]))
    rows = []
    for name, user, owner, args in CASES:
        out = os.path.join(here, name + ".pdf")
        subprocess.run(["qpdf", "--allow-weak-crypto", "--static-id", "--object-streams=disable", "--stream-data=uncompress",
                        "--encrypt", user, owner] + args + ["--", plain, out], check=True)
        data = open(out, "rb").read()
        enc = re.search(rb"/Encrypt (\d+) 0 R", data).group(1)
        body = data[data.index(b"\n" + enc + b" 0 obj") + 1:]
        body = body[:body.index(b"endobj")]
        def entry(key, pattern=rb"(-?\d+)"):
            m = re.search(rb"/" + key + rb" " + pattern, body)
            return m.group(1) if m else None
        o = bytes.fromhex(entry(b"O", rb"<([0-9a-fA-F]+)>").decode())
        u = bytes.fromhex(entry(b"U", rb"<([0-9a-fA-F]+)>").decode())
        p = int(entry(b"P"))
        v = int(entry(b"V"))
        r = int(entry(b"R"))
        length = entry(b"Length")
        cfm = re.search(rb"/CFM /(\w+)", body)
        file_id = bytes.fromhex(re.search(rb"/ID \[<([0-9a-fA-F]+)>", data).group(1).decode())
        key = ""
        if r < 5:
            shown = subprocess.run(["qpdf", "--password=" + owner, "--show-encryption-key", "--show-encryption", out],
                                   capture_output=True, text=True).stdout
            key = re.search(r"Encryption key = ([0-9a-f]+)", shown).group(1)
        # The content stream of the page (object 4) as stored.
        at = data.index(b"\n4 0 obj") + 1
        slen = int(re.search(rb"/Length (\d+)", data[at:at + 200]).group(1))
        sstart = data.index(b"stream", at) + len(b"stream")
        sstart += 2 if data[sstart:sstart + 2] == b"\r\n" else 1
        stored = data[sstart:sstart + slen]
        rows.append('{"%s", "%s", "%s", %d, %d, %s, "%s", "%s", "%s", %d, "%s", "%s", "%s", %d},' % (
            name, user, owner, v, r, length.decode() if length else "-1", cfm.group(1).decode() if cfm else "",
            hexstr(o), hexstr(u), p, hexstr(file_id), key, hexstr(stored), len(stored)))
    with open(os.path.join(here, "vectors.inc"), "w") as f:
        f.write("// Made by make_vectors.py from qpdf's output; do not edit.\n")
        f.write("// name, user, owner, V, R, Length, CFM, O, U, P, ID, file key (hex), stored content, its length\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
