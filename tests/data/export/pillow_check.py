#!/usr/bin/python3
"""Checks exported files with independent readers (Pillow, ElementTree).

pillow_check.py bmp FILE RAW WIDTH HEIGHT
    FILE opens in Pillow as a WIDTH x HEIGHT picture whose pixels equal RAW
    (RGB, three bytes a pixel, top row first).
pillow_check.py xml FILE...
    Each FILE parses as XML, and every Image element's Source opens in
    Pillow as a 24-bit picture.
Exit code 0 when all holds; the first difference is printed otherwise.
"""
import sys
import xml.etree.ElementTree as ET

from PIL import Image


def check_bmp(path, raw_path, width, height):
    img = Image.open(path)
    if img.format != "BMP" or img.size != (width, height):
        print("%s: %s %s, wanted BMP %dx%d" % (path, img.format, img.size, width, height))
        return 1
    got = img.convert("RGB").tobytes()
    with open(raw_path, "rb") as f:
        want = f.read()
    if got != want:
        first = next(i for i in range(min(len(got), len(want))) if got[i] != want[i]) if got[:len(want)] != want[:len(got)] else min(len(got), len(want))
        print("%s: pixels differ from byte %d (pixel %d)" % (path, first, first // 3))
        return 1
    return 0


def check_xml(path):
    root = ET.parse(path).getroot()
    if root.tag != "Document":
        print("%s: root %s" % (path, root.tag))
        return 1
    for image in root.iter("Image"):
        src = image.get("Source")
        img = Image.open(src)
        img.load()
        if img.format != "BMP" or img.mode != "RGB":
            print("%s: %s %s" % (src, img.format, img.mode))
            return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "bmp":
        sys.exit(check_bmp(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))
    sys.exit(max(check_xml(path) for path in sys.argv[2:]))
