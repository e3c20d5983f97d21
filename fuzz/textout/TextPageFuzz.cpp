// Builds text pages from glyph streams: every 8 bytes of the input are one
// glyph (position, advance, code point) or a change of font size, text
// direction or spacing. The page is built in reading order and in content
// order, its words collected, its lines written in display order and its
// text dumped.
#include <cstdint>
#include <cstring>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/output/TextPageModel.h"

namespace {

void discard(void*, const char*, int) {}

const double matrices[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};

void runPage(const uint8_t* data, size_t size, bool contentOrder) {
  GfxGraphicsState state(72, 72, PageBox{0, 0, 612, 792}, 0, true);
  state.setCTM(1, 0, 0, -1, 0, 792);
  state.fontSize = 10;
  TextPageModel page(contentOrder);
  page.startPage(&state);
  page.setFont(&state);
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint8_t* p = data + i;
    int op = p[0] >> 6;
    if (op == 3) {
      switch (p[0] & 3) {
        case 0: state.fontSize = (p[1] | (p[2] << 8)) / 64.0; break;
        case 1: {
          const double* m = matrices[p[1] & 3];
          memcpy(state.textMatrix, m, 4 * sizeof(double));
          break;
        }
        case 2: state.charSpace = (int8_t)p[1] / 4.0, state.wordSpace = (int8_t)p[2] / 4.0; break;
        default: state.horizScaling = p[1] / 100.0; break;
      }
      page.setFont(&state);
      continue;
    }
    double x = (p[0] & 0x3f) * 10 + p[1] / 25.6;
    double y = p[2] * 3 + p[3] / 85.0;
    double dx = (int8_t)p[4] / 8.0, dy = op == 2 ? (int8_t)p[4] / 8.0 : 0;
    uint32_t u[2] = {(uint32_t)(p[5] | (p[6] << 8)), (uint32_t)(p[7] & 0x7f) + 0x20};
    int n = op == 1 ? 2 : (p[7] & 0x80 ? 0 : 1);
    page.placeCharacter(&state, x, y, dx, dy, u[0] & 0xff, 1 + (p[7] & 1), u, n);
  }
  page.finishPage();
  page.buildReadingOrder();
  delete page.collectWords(false);
  delete page.collectWords(true);
  for (TextModelBlock* b : page.blocks)
    for (TextModelLine* l = b->lines; l; l = l->next) {
      GString16 s;
      page.writeFragment(l->text.data(), l->length, nullptr, &s);
    }
  if (contentOrder) page.dumpText(nullptr, discard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EngineSettings* settings = [] {
    EngineSettings* s = new EngineSettings();
    theEngineSettings = s;
    return s;
  }();
  (void)settings;
  runPage(data, size, false);
  runPage(data, size, true);
  return 0;
}
