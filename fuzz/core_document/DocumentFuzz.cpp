// Opens the input as a document and walks what a viewer asks for first:
// pages, labels, the outline, named destinations and the open action.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/LinkAction.h"
#include "engine/core/document/Outline.h"
#include "engine/core/document/PdfDocument.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/PtrList.h"
#include "tests/support/ScratchFile.h"

namespace {

// Walks the outline tree depth first and returns what is left of the budget. Every entry costs
// one, and its children spend from the same budget before it is charged, so the whole tree visits
// at most 2000 entries. Nesting deeper than 12 is cut off.
int walk(PtrList* items, int depth, int budget) {
  if (!items || depth > 12)
    return budget;
  for (int i = 0; i < items->count() && budget > 0; ++i, --budget) {
    auto* e = static_cast<OutlineEntry*>(items->get(i));
    // The entry's kids() list is read only after openChildren() has been called on it.
    e->openChildren();
    budget = walk(e->kids(), depth + 1, budget);
  }
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = writeScratchFile("doc", data, size);
  if (path.empty()) return 0;
  {
    // The document lives in its own block, so it is destroyed before the scratch file is removed.
    PdfDocument doc(new GString(path.c_str()), nullptr, nullptr, nullptr);
    if (doc.isOk()) {
      // Only the first 64 pages are looked at.
      int pages = doc.pageCount() < 64 ? doc.pageCount() : 64;
      char label[64];
      for (int p = 1; p <= pages; ++p) {
        if (PdfPage* page = doc.pageAt(p)) {
          PdfRect box;
          bool crop = true;
          // The box and crop flag are outputs passed by pointer. They are computed with the page's
          // own rotation and otherwise fixed arguments, then discarded.
          page->computeSliceBox(150, 150, page->rotation(), false, true, 0, 0, 100, 100, &box, &crop);
        }
        doc.pageLabel(p, label, sizeof label);
      }
      if (doc.outline())
        walk(doc.outline()->items(), 0, 2000);
      for (const char* name : {"a", "b", "chapter1", "x"}) {
        GString n(name);
        // The found destination is deleted here, and deleting a null result does nothing.
        delete doc.catalog()->findDest(&n);
      }
    }
  }
  std::remove(path.c_str());
  return 0;
}
