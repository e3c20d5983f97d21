// PostScript output: images and image masks. Images that are written once
// as resources ahead of the pages are found during the set-up.
#include "engine/output/postscript/PSOutputDev.h"

void PSOutputDev::setupImages(PdfDict*) {
  // No image is preloaded yet: every image is written where the page draws
  // it.
}
