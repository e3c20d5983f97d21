#!/usr/bin/env python3
"""Gathers the real-document corpus into a cache outside the repository.

The corpus is the list in manifest.txt: one PDF a line, "sha256 size package path",
taken from the Debian packages (name and version) in packages.txt. The packages are
fetched with apt-get download and unpacked with dpkg-deb -x (nothing is installed);
each listed file is checked against its checksum and copied to CACHE/pdf/ under a
name made of the package and the file's path, so every run sees the same files.

  gather.py [--cache DIR]            fetch, unpack, check, copy (the usual run)
  gather.py --select [--cache DIR]   remake manifest.txt from the unpacked packages
                                     (a deterministic choice; review the diff)
"""
import argparse
import gzip
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = os.path.join(HERE, "packages.txt")
MANIFEST = os.path.join(HERE, "manifest.txt")

# Selection rule for --select: per package at most this many files, each at most
# this many bytes (a corpus of a few hundred files that renders in minutes).
PER_PACKAGE = 40
MAX_BYTES = 6 * 1024 * 1024
# Kept whatever their size: the 573-page pgfplots manual, made by LuaTeX with
# nearly every object in object streams, a form of a thousand widgets and
# plots drawn as large triangle and patch meshes (page speed).
EXTRA = {("texlive-pictures-doc", "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf")}
# Kinds the rest lacks, from packages of which only these files are taken:
# fax (CCITT) images, JPEG 2000, a CMYK JPEG, a form, slides, Type 3 fonts,
# a scan, and Word, Visio, Quartz, PStill, ImageMagick, Ipe and Distiller output.
_PUB = "/usr/share/doc/texlive-doc/latex/"
ONLY_EXTRA = {"texlive-publishers-doc", "texlive-fonts-extra-doc"}
EXTRA |= {("texlive-publishers-doc", _PUB + p) for p in (
    "aiaa/template_advanced.pdf", "uestcthesis/doc/uestcthesis-doc.pdf",
    "yathesis/french/documentation/yathesis-fr.pdf", "prtec/sample-figure.pdf", "bjfuthesis/example/figures/jwt.pdf",
    "ndsu-thesis-2022/figures/fig-LOS.pdf", "tuda-ci/DEMO-TUDaBeamer.pdf",
    "uantwerpendocs/beamerthemeuantwerpenuserguide.pdf", "lion-msc/lion-msc.pdf", "estcpmm/estcp.pdf",
    "toptesi/veraPDFnoconformance.pdf", "schule/Beispiele/beispiel-ab-formulare.pdf", "ku-template/images/sci-en.pdf",
    "asmejour/asmewide_example/zonal-harmonic2.pdf", "sphdthesis/example/thesis.pdf")}
EXTRA |= {("texlive-fonts-extra-doc", "/usr/share/doc/texlive-doc/fonts/" + p) for p in (
    "almfixed/sc-unipad.pdf", "nkarta/fonttable.pdf")}


def read_lines(path):
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                yield line.split()


def open_pdf(path):
    """A packaged file; documentation packages ship many PDF files gzipped
    (path.pdf.gz), which count as the PDF file inside."""
    return gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb")


def sha256(path):
    h = hashlib.sha256()
    with open_pdf(path) as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def cached_name(package, path):
    if path.endswith(".gz"):
        path = path[:-3]
    return package + "__" + path.strip("/").replace("/", "_")


def fetch(cache, package, version):
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    wanted = "%s_%s_" % (package, version.replace(":", "%3a"))
    have = [d for d in os.listdir(debs) if d.startswith(wanted) and d.endswith(".deb")]
    if not have:
        subprocess.run(["apt-get", "download", "%s=%s" % (package, version)], cwd=debs, check=True,
                       stdout=subprocess.DEVNULL)
        have = [d for d in os.listdir(debs) if d.startswith(wanted) and d.endswith(".deb")]
    if not have:
        sys.exit("gather: %s %s was not downloaded" % (package, version))
    tree = os.path.join(cache, "x", package)
    stamp = os.path.join(tree, ".unpacked-" + version.replace(":", "_"))
    if not os.path.exists(stamp):
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(tree)
        subprocess.run(["dpkg-deb", "-x", os.path.join(debs, have[0]), tree], check=True)
        open(stamp, "w").close()
    return tree


def select(cache, packages):
    lines = []
    for package, version in packages:
        tree = fetch(cache, package, version)
        found, extras = [], []
        for root, _, files in os.walk(tree):
            for name in files:
                full = os.path.join(root, name)
                # Names with white space do not fit the manifest's lines.
                if not name.lower().endswith((".pdf", ".pdf.gz")) or os.path.islink(full) or len(name.split()) > 1:
                    continue
                with open_pdf(full) as f:
                    head = f.read(1024)
                    size = len(head) + sum(len(b) for b in iter(lambda: f.read(1 << 20), b""))
                if b"%PDF-" not in head:
                    continue
                extra = (package, "/" + os.path.relpath(full, tree)) in EXTRA
                if size > MAX_BYTES and not extra:
                    continue
                (extras if extra else found).append((sha256(full), size, "/" + os.path.relpath(full, tree)))
        # The same file shipped twice is kept once; the choice by checksum is
        # deterministic and spreads over the package's folders.
        seen, chosen = set(), []
        for digest, size, path in sorted(found) if package not in ONLY_EXTRA else []:
            if digest not in seen:
                seen.add(digest)
                chosen.append((digest, size, path))
        for digest, size, path in chosen[:PER_PACKAGE] + sorted(extras):
            lines.append("%s %d %s %s" % (digest, size, package, path))
        print("%s: %d PDF files, %d chosen" % (package, len(found), min(len(chosen), PER_PACKAGE)))
    with open(MANIFEST, "w") as f:
        f.write("# sha256 size package path (made by gather.py --select; see packages.txt)\n")
        f.write("\n".join(lines) + "\n")
    print("%d files in %s" % (len(lines), MANIFEST))


def gather(cache, packages):
    trees = {p: fetch(cache, p, v) for p, v in packages}
    out = os.path.join(cache, "pdf")
    os.makedirs(out, exist_ok=True)
    bad = 0
    count = 0
    for digest, size, package, path in read_lines(MANIFEST):
        count += 1
        dest = os.path.join(out, cached_name(package, path))
        if os.path.exists(dest) and os.path.getsize(dest) == int(size) and sha256(dest) == digest:
            continue
        src = trees[package] + path
        if not os.path.isfile(src) or sha256(src) != digest:
            print("gather: %s %s is missing or differs" % (package, path), file=sys.stderr)
            bad += 1
            continue
        with open_pdf(src) as f, open(dest, "wb") as g:
            shutil.copyfileobj(f, g)
    print("%d files in %s, %d missing or different" % (count - bad, out, bad))
    return 1 if bad else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cache", default=os.environ.get("PG_CORPUS_CACHE", "/work/corpus-cache"))
    ap.add_argument("--select", action="store_true")
    args = ap.parse_args()
    packages = [(p[0], p[1]) for p in read_lines(PACKAGES)]
    if args.select:
        select(args.cache, packages)
        return 0
    return gather(args.cache, packages)


if __name__ == "__main__":
    sys.exit(main())
