// A long document whose pages carry many link annotations, written in
// memory: what the engine keeps of a drawn page for the pointer's hit tests.
#pragma once

#include <string>

#include "tests/support/PdfTextWriter.h"

// `pages` letter-size pages, each with the line "Page N" and `links` link
// annotations of 50 x 20 points in rows of eight from (72, 100) up. Link k
// of page p (both counted from 0) goes to page (p + k + 1) mod pages (from
// 0) for even k, fitting it, and to an address for odd k.
inline std::string linkedPagesPdf(int pages, int links) {
  PdfTextWriter pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  auto pageRef = [](int p) { return std::to_string(4 + 2 * p) + " 0 R"; };
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += pageRef(p) + " ";
  pdf.add("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < pages; ++p) {
    std::string annots;
    for (int k = 0; k < links; ++k) {
      int x = 72 + k % 8 * 60, y = 100 + k / 8 * 30;
      annots += "<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                std::to_string(x + 50) + " " + std::to_string(y + 20) + "] /Border [0 0 1] ";
      if (k % 2 == 0)
        annots += "/Dest [" + pageRef((p + k + 1) % pages) + " /Fit] >> ";
      else
        annots += "/A << /S /URI /URI (http://example.invalid/manual/page/" + std::to_string(p + 1) + "/section/" +
                  std::to_string(k) + "/index.html) >> >> ";
    }
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
            std::to_string(5 + 2 * p) + " 0 R /Annots [" + annots + "] >>");
    std::string s = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) + ") Tj ET";
    pdf.add("<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream");
  }
  return pdf.finish();
}
