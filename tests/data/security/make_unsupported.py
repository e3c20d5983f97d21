#!/usr/bin/python3
"""Encrypted files that no password can open here: AES-256 of revision 5
(qpdf --force-R5) and a security handler other than the standard one.
Writes beside this script; needs qpdf."""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools", "pdfgen"))
from pdfgen import PdfBuilder  # noqa: E402

plain = os.path.join(here, "plain.pdf")
subprocess.run(["qpdf", "--allow-weak-crypto", "--static-id", "--object-streams=disable", "--encrypt", "user",
                "owner", "256", "--force-R5", "--", plain, os.path.join(here, "aes-256-r5.pdf")], check=True)

b = PdfBuilder().header("1.6")
b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")
b.obj(4, "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 /Length 128 >>")
b.xref().trailer("/Root 1 0 R /Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]")
with open(os.path.join(here, "pubsec.pdf"), "wb") as f:
    f.write(b.startxref().data())
