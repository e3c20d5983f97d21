// Documents whose page tree counts more pages than it delivers: each opens
// with a page count of 2 or 3, page 1 draws a blue square, and the pages
// after it cannot be had (the tree holds fewer pages than its Count, a Kids
// entry is not a page, the tree lists itself, a page's Contents is of no
// usable kind).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PdfTextWriter.h"

struct BrokenPageTree {
  const char* name;
  std::string pdf;
  int counted;  // the page count the document opens with

  // Writes the document into the folder (ending in a separator) as
  // name.pdf; its path, or empty when it cannot be written.
  std::string saveIn(const std::string& dir) const {
    const std::string path = dir + name + ".pdf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::string();
    const bool ok = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
    return std::fclose(f) == 0 && ok ? path : std::string();
  }
};

inline std::vector<BrokenPageTree> brokenPageTrees() {
  const std::string page1 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
  const std::string content = "<< /Length 25 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream";
  auto make = [&](const std::string& root, const std::string& fifth) {
    PdfTextWriter w;
    w.add("<< /Type /Catalog /Pages 2 0 R >>");
    w.add(root);
    w.add(page1);
    w.add(content);
    w.add(fifth);
    return w.finish();
  };
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return {
      {"count-above-pages", make("<< /Type /Pages /Kids [3 0 R] /Count 3 >>", font), 3},
      {"kid-not-a-page", make("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", font), 2},
      {"tree-loop", make("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", font), 2},
      {"unusable-contents",
       make("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 >>"),
       2},
  };
}
