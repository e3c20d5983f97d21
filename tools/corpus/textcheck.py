#!/usr/bin/env python3
"""Compares the text pgtext extracts with mutool's (a black-box reference) over the
corpus that gather.py put in the cache, to find the kinds of characters we lose.

For every page of each file (or the first --pages), the multiset of characters of
our text export (pgtext -enc UTF-8) is compared with mutool's structured text
(mutool draw -F stext, ligatures kept as they come); white space is left out on
both sides and mutool's U+FFFD (a glyph it found no character for) is counted
apart. Lost: characters mutool has that our page lacks; added: the reverse.

Each loss is also put down to a font: mutool names the font of every character,
and pgtext -glyphs lists per page and font the characters its glyphs gave, the
glyphs that gave none (their glyph names or codes) and what kind of font it is
(program, embedded or not, encoding, ToUnicode map, symbolic flag). The report
groups the lost characters by that font situation, which shows the classes of
losses (a glyph name outside the glyph list, a symbolic font without encoding,
Type 3 names, a CID collection without a table...) rather than single pages.

  textcheck.py [--build build/native] [--out DIR] [--pages N] [--files N] [--only TEXT] [--jobs J]

The report (report.md, results.json) goes to the cache's report-textcheck folder
(or --out).
"""
import argparse
import collections
import concurrent.futures as cf
import html
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpusjob  # noqa: E402

REPLACEMENT = "\ufffd"
# The Latin ligatures count as their letters: mutool spells out some that we
# keep (a glyph named "fi" is U+FB01 by the glyph list) and the reverse; the
# letters are the same text.
LIGATURES = {"\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl", "\ufb05": "st",
             "\ufb06": "st"}
# Embedding marks that our export writes around right-to-left runs.
MARKS = set("\u202a\u202b\u202c\u202d\u202e")
PAGE = re.compile(r'<page |<font name="([^"]*)"|<char [^>]*? c="([^"]*)"')


def countable(text):
    """The characters that count: all but white space, controls and embedding
    marks, ligatures as their letters."""
    out = collections.Counter()
    for c in text:
        if c.isspace() or ord(c) < 0x20 or c == "\x7f" or c in MARKS:
            continue
        if c in LIGATURES:
            out.update(LIGATURES[c])
        else:
            out[c] += 1
    return out


def plain_name(name):
    """A font name without its subset tag ("ABCDEF+", "CIDFont+"), as mutool names fonts."""
    return name.split("+", 1)[1] if "+" in name else name


def run(cmd, timeout):
    try:
        p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return p.returncode, p.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        return "timeout", ""


def mutool_pages(pdf, last, tmp):
    """{page: {font name: Counter}} from mutool's structured text."""
    xml = os.path.join(tmp, "mutool.xml")
    pages = "1-%d" % last if last else "1-N"
    rc, err = run(["mutool", "draw", "-q", "-F", "stext", "-O", "preserve-ligatures,preserve-whitespace", "-o", xml,
                   pdf, pages], 900)
    if rc != 0 or not os.path.exists(xml):
        return None
    out = {}
    page = 0
    font = ""
    # Read as lines, not as XML: the characters of control codes are
    # references that XML 1.0 does not allow.
    with open(xml, encoding="utf-8", errors="replace") as f:
        for line in f:
            for m in PAGE.finditer(line):
                if m.group(0).startswith("<page"):
                    page += 1
                    out[page] = collections.defaultdict(collections.Counter)
                elif m.group(1) is not None:
                    font = plain_name(html.unescape(m.group(1)))
                elif page:
                    out[page][font].update(countable(html.unescape(m.group(2))))
    return out


def our_pages(args, pdf, tmp, expected):
    """({page: Counter} of the export, {page: [font records]} of -glyphs)."""
    pgtext = os.path.join(args.build, "bin", "pgtext")
    txt = os.path.join(tmp, "ours.txt")
    tsv = os.path.join(tmp, "glyphs.tsv")
    data = (["-cmaps", args.cmaps] if args.cmaps else []) + (["-langdata", args.langdata] if args.langdata else [])
    rng = (["-l", str(args.pages)] if args.pages else []) + data
    rc, _ = run([pgtext, "-q", "-enc", "UTF-8"] + rng + [pdf, txt], 900)
    if rc != 0:
        return None, None
    with open(txt, "rb") as f:
        pages = f.read().decode("utf-8", "replace").split("\f")[:-1]
    if expected and len(pages) != expected:
        # A glyph gave a form feed of its own: page by page instead.
        pages = []
        for page in range(1, expected + 1):
            rc, _ = run([pgtext, "-q", "-enc", "UTF-8", "-f", str(page), "-l", str(page)] + data + [pdf, txt], 900)
            with open(txt, "rb") as f:
                pages.append(f.read().decode("utf-8", "replace") if rc == 0 else "")
    export = {i + 1: countable(t) for i, t in enumerate(pages)}
    rc, _ = run([pgtext, "-q", "-glyphs"] + rng + [pdf, tsv], 900)
    fonts = collections.defaultdict(list)
    if rc == 0:
        with open(tsv, "rb") as f:
            for line in f.read().decode("utf-8", "replace").split("\n"):
                parts = line.split("\t")
                if len(parts) < 7:
                    continue
                page, fid, name, situation, glyphs, chars, unmapped = parts[:7]
                # BaseFont and Name first, the resource tag last.
                names = [plain_name(n) for n in name.split("|")]
                fonts[int(page)].append({"id": fid, "names": [n for n in names[:-1] if n],
                                         "tag": names[-1] if len(names) > 1 else "", "situation": situation,
                                         "glyphs": int(glyphs), "chars": countable(chars), "unmapped": unmapped})
    return export, fonts


def check_file(args, pdf):
    with tempfile.TemporaryDirectory(prefix="pgtextcheck-") as tmp:
        ref = mutool_pages(pdf, args.pages, tmp)
        export, fonts = our_pages(args, pdf, tmp, len(ref) if ref else 0)
    name = os.path.basename(pdf)
    if ref is None or export is None:
        return {"file": name, "failed": "mutool" if ref is None else "pgtext"}
    pages = []
    for page in sorted(ref):
        theirs = collections.Counter()
        for counter in ref[page].values():
            theirs.update(counter)
        fffd = theirs.pop(REPLACEMENT, 0)
        ours = collections.Counter(export.get(page, collections.Counter()))
        our_fffd = ours.pop(REPLACEMENT, 0)
        lost = theirs - ours
        added = ours - theirs
        # Per font: mutool's characters of a font name against ours.
        by_name = collections.defaultdict(list)
        by_tag = collections.defaultdict(list)
        for rec in fonts.get(page, []):
            for n in rec["names"]:
                by_name[n].append(rec)
            by_tag[rec["tag"]].append(rec)
        font_losses = []
        # A font's losses count up to the page's own: characters that came
        # under another font's name are not lost.
        unattributed = collections.Counter(lost)
        for fname, counter in ref[page].items():
            counter = collections.Counter(counter)
            counter.pop(REPLACEMENT, None)
            recs = by_name.get(fname) or by_tag.get(fname, [])
            have = collections.Counter()
            for rec in recs:
                have.update(rec["chars"])
            fl = collections.Counter()
            for c, k in (counter - have).items():
                fl[c] = min(k, unattributed[c])
                unattributed[c] -= fl[c]
            fl = +fl
            if not fl:
                continue
            situation = " | ".join(sorted({r["situation"] for r in recs})) or "font not drawn by us (or named otherwise)"
            unmapped = " ".join(r["unmapped"] for r in recs if r["unmapped"])
            font_losses.append({"font": fname, "situation": situation, "lost": dict(fl), "unmapped": unmapped[:400]})
        pages.append({"page": page, "mutool": sum(theirs.values()), "fffd": fffd, "our_fffd": our_fffd,
                      "ours": sum(ours.values()),
                      "lost": dict(lost), "added": dict(added), "fonts": font_losses})
    # The glyphs that gave us no character, by glyph name (or code) and the
    # font's kind, over the whole file.
    unmapped = collections.Counter()
    for recs in fonts.values():
        for rec in recs:
            for item in rec["unmapped"].split():
                key, _, n = item.rpartition("*")
                kind = rec["situation"].split(" ")[0]
                unmapped["%s %s" % (kind, key)] += int(n) if n.isdigit() else 1
    return {"file": name, "pages": pages, "unmapped": dict(unmapped)}


def report(results, out):
    pages = [p for r in results for p in r.get("pages", [])]
    n = len(pages)
    total_ref = sum(p["mutool"] for p in pages)
    total_lost = sum(sum(p["lost"].values()) for p in pages)
    total_added = sum(sum(p["added"].values()) for p in pages)
    lossy = sum(1 for p in pages if p["lost"])
    lost_chars = collections.Counter()
    added_chars = collections.Counter()
    for p in pages:
        lost_chars.update(p["lost"])
        added_chars.update(p["added"])
    classes = collections.defaultdict(lambda: {"lost": collections.Counter(), "pages": 0, "examples": []})
    for r in results:
        for p in r.get("pages", []):
            for fl in p["fonts"]:
                c = classes[fl["situation"]]
                c["lost"].update(fl["lost"])
                c["pages"] += 1
                if len(c["examples"]) < 4:
                    c["examples"].append("%s p%d %s: %s%s" % (r["file"], p["page"], fl["font"],
                                                              "".join(sorted(fl["lost"]))[:40],
                                                              (" [no character: %s]" % fl["unmapped"][:120])
                                                              if fl["unmapped"] else ""))
    failed = [r for r in results if "failed" in r]
    unmapped = collections.Counter()
    unmapped_files = collections.Counter()
    for r in results:
        unmapped.update(r.get("unmapped", {}))
        unmapped_files.update(r.get("unmapped", {}).keys())

    def show(c):
        return "U+%04X %s" % (ord(c), c if c.isprintable() else "")

    lines = ["# Text against mutool", "",
             "Files: %d (%d not compared); pages: %d" % (len(results), len(failed), n), "",
             "| figure | value |", "|---|---|",
             "| mutool's characters (no white space, no U+FFFD) | %d |" % total_ref,
             "| mutool's U+FFFD (glyphs it found no character for) | %d |" % sum(p["fffd"] for p in pages),
             "| our U+FFFD | %d |" % sum(p.get("our_fffd", 0) for p in pages),
             "| characters lost (mutool has, we lack) | %d (%.4f%%) |" % (total_lost, 100.0 * total_lost / max(1, total_ref)),
             "| characters lost per page (mean) | %.2f |" % (total_lost / max(1, n)),
             "| pages losing any character | %d (%.1f%%) |" % (lossy, 100.0 * lossy / max(1, n)),
             "| characters added (we have, mutool lacks) | %d |" % total_added,
             "| characters added per page (mean) | %.2f |" % (total_added / max(1, n)), "",
             "## Characters lost most", "", "| character | lost |", "|---|---|"]
    lines += ["| %s | %d |" % (show(c), k) for c, k in lost_chars.most_common(40)]
    lines += ["", "## Characters added most", "", "| character | added |", "|---|---|"]
    lines += ["| %s | %d |" % (show(c), k) for c, k in added_chars.most_common(25)]
    lines += ["", "## Glyphs that gave us no character, by font kind and glyph name (or code, CID)", "",
              "| font kind and glyph | glyphs | files |", "|---|---|---|"]
    lines += ["| %s | %d | %d |" % (k, n, unmapped_files[k]) for k, n in unmapped.most_common(60)]
    lines += ["", "## Lost characters by font situation (our font's kind; mutool's font name matched to ours)", ""]
    for situation, c in sorted(classes.items(), key=lambda kv: -sum(kv[1]["lost"].values())):
        lost = sum(c["lost"].values())
        lines.append("### %s: %d lost on %d font-pages" % (situation, lost, c["pages"]))
        lines.append("")
        lines.append("Most: " + ", ".join("%s x%d" % (show(ch), k) for ch, k in c["lost"].most_common(12)))
        lines.append("")
        lines += ["- " + e for e in c["examples"]]
        lines.append("")
    if failed:
        lines += ["## Not compared", ""] + ["- %s (%s failed)" % (r["file"], r["failed"]) for r in failed]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(results, f)
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    corpusjob.add_options(ap)
    ap.add_argument("--out")
    ap.add_argument("--pages", type=int, default=0, help="first N pages of each file (0: all)")
    ap.add_argument("--files", type=int, default=0, help="an even spread of N files (0: all)")
    ap.add_argument("--only", help="files whose name holds this text")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--cmaps", help="Adobe's cmap-resources folder (default: PG_CMAP_RESOURCES_DIR, or "
                    "shared/data/cmap-resources beside the repository or above the work trees)")
    ap.add_argument("--langdata", help="the generated language data (default: BUILD/langdata)")
    args = ap.parse_args()
    if not args.cmaps:
        for d in (os.environ.get("PG_CMAP_RESOURCES_DIR"), os.path.join(corpusjob.ROOT, "..", "shared", "data",
                  "cmap-resources"), os.path.join(corpusjob.ROOT, "..", "..", "shared", "data", "cmap-resources")):
            if d and os.path.isdir(d):
                args.cmaps = os.path.abspath(d)
                break
    if not args.langdata and os.path.isdir(os.path.join(args.build, "langdata", "ToUnicode")):
        args.langdata = os.path.join(args.build, "langdata")
    out = args.out or os.path.join(args.cache, "report-textcheck")
    pdfs = corpusjob.cached_pdfs(args.cache, args.files, args.only)
    results = []
    with cf.ThreadPoolExecutor(args.jobs) as pool:
        for i, r in enumerate(pool.map(lambda p: check_file(args, p), pdfs)):
            results.append(r)
            lost = sum(sum(p["lost"].values()) for p in r.get("pages", []))
            print("%d/%d %s: %s" % (i + 1, len(pdfs), r["file"], r.get("failed") or "%d lost" % lost), flush=True)
    lines = report(results, out)
    print("\n".join(lines[:14]))
    print("report:", os.path.join(out, "report.md"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
