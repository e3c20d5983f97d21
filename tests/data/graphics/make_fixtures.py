#!/usr/bin/python3
"""Makes cairo-shadings.txt: the shading objects cairo writes for a tensor
mesh, a three-stop linear gradient and a radial gradient, decoded by qpdf and
written one object per line ("<number> <object text>") in the object text
form the graphics tests read (tests/graphics/ObjectText.h).

Run with Debian's python3 (cairo) and qpdf on PATH:
  /usr/bin/python3 tests/data/graphics/make_fixtures.py
"""
import base64
import json
import os
import subprocess
import tempfile

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))


def draw(path):
    s = cairo.PDFSurface(path, 200, 300)
    cr = cairo.Context(s)
    m = cairo.MeshPattern()
    m.begin_patch()
    m.move_to(10, 10)
    m.curve_to(60, 0, 100, 20, 150, 10)
    m.line_to(150, 150)
    m.line_to(10, 150)
    m.set_corner_color_rgb(0, 1, 0, 0)
    m.set_corner_color_rgb(1, 0, 1, 0)
    m.set_corner_color_rgb(2, 0, 0, 1)
    m.set_corner_color_rgb(3, 1, 1, 0)
    m.end_patch()
    cr.set_source(m)
    cr.rectangle(0, 0, 200, 160)
    cr.fill()
    lg = cairo.LinearGradient(0, 0, 200, 0)
    lg.add_color_stop_rgb(0, 1, 0, 0)
    lg.add_color_stop_rgb(0.5, 0, 1, 0)
    lg.add_color_stop_rgb(1, 0, 0, 1)
    cr.set_source(lg)
    cr.rectangle(0, 160, 200, 60)
    cr.fill()
    rg = cairo.RadialGradient(100, 260, 5, 100, 260, 40)
    rg.add_color_stop_rgb(0, 1, 1, 1)
    rg.add_color_stop_rgb(1, 0, 0, 0)
    cr.set_source(rg)
    cr.rectangle(0, 220, 200, 80)
    cr.fill()
    s.finish()


def text(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        return repr(v)
    if isinstance(v, list):
        return "[" + " ".join(text(x) for x in v) + "]"
    if isinstance(v, dict):
        return "<<" + "".join(" %s %s" % (k, text(x)) for k, x in v.items()) + " >>"
    if v.startswith("/") or v.endswith(" R"):
        return v
    if v.startswith("u:"):
        return "(" + v[2:].replace("\\", "\\\\").replace(")", "\\)").replace("(", "\\(") + ")"
    raise ValueError(v)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "shadings.pdf")
        draw(pdf)
        out = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=all", pdf],
                             check=True, capture_output=True).stdout
    objects = json.loads(out)["qpdf"][1]
    lines = ["# cairo %s shadings, decoded by qpdf; made by make_fixtures.py" % cairo.cairo_version_string()]
    for key, val in objects.items():
        if not key.startswith("obj:"):
            continue
        num = int(key[4:].split()[0])
        if "stream" in val:
            d = dict(val["stream"]["dict"])
            d.pop("/Filter", None)
            d.pop("/DecodeParms", None)
            d.pop("/Length", None)
            data = base64.b64decode(val["stream"].get("data", ""))
            if "/ShadingType" not in d:
                continue
            lines.append("%d %s stream <%s>" % (num, text(d), data.hex().upper()))
        elif isinstance(val.get("value"), dict):
            v = val["value"]
            if "/ShadingType" in v or "/FunctionType" in v or "/PatternType" in v:
                lines.append("%d %s" % (num, text(v)))
    with open(os.path.join(HERE, "cairo-shadings.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
