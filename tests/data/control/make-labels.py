#!/usr/bin/env python3
"""Writes labelled.pdf: 120 pages (200 x 150 points) with page labels for
the viewer's page box and page indicator.

Pages 1-4 are labelled i, ii, iii, iv; pages 5-119 are 1 to 115; page 120
has a label of 5,011 characters: "Appendix-", 5,000 digits (0123456789
repeated), "-" and its number 1. All pages share one content stream (a
dark square at the top left).

Also relabelled.pdf: 8 pages whose first two have no label, then i, ii,
1, 2 and 1, 2 again (a part numbered anew), for the rule that the first
page with the typed label is taken and numbers are read only on a page
without a label.

Also text-labels.pdf: 6 pages (200 x 400 points, a few to a window)
labelled 1, 2, 3, A-1, A-2 and e-acute, each prefix a UTF-16BE text string
(after FE FF, as LaTeX writes labels), for labels shown and matched as
their text.
"""
from pdfbytes import stream, write_pdf

PAGES = 120
PREFIX = "Appendix-" + "0123456789" * 500 + "-"


def labelled_pdf(name, pages, height, labels):
    """Pages of 200 x height points sharing one content stream (a dark
    square at the top left), with the catalog's page labels."""
    kids = " ".join(f"{4 + i} 0 R" for i in range(pages))
    objs = [f"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [{labels}] >> >>".encode(),
            f"<< /Type /Pages /Kids [{kids}] /Count {pages} /MediaBox [0 0 200 {height}] >>".encode(),
            stream(b"0.2 0.3 0.6 rg 0 130 20 20 re f")]
    objs += [b"<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>"] * pages
    write_pdf(name, objs)


def main():
    labelled_pdf("labelled.pdf", PAGES, 150, f"0 << /S /r >> 4 << /S /D >> 119 << /S /D /P ({PREFIX}) >>")
    labelled_pdf("relabelled.pdf", 8, 150, "2 << /S /r >> 4 << /S /D >> 6 << /S /D >>")
    labelled_pdf("text-labels.pdf", 6, 400,
                 "0 << /P <feff0031> >> 1 << /P <feff0032> >> 2 << /P <feff0033> >> "
                 "3 << /S /D /P <feff0041002d> >> 5 << /P <feff00e9> >>")


if __name__ == "__main__":
    main()
