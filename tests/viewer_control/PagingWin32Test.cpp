// Paging through a document in the control as a real window, in every
// layout: after each page turn, jump by message or by link, zoom and
// rotation, the window shows the engine's bitmap of the right page, and the
// turn renders only what shows, each page once (counted through the slice
// hook). The first paint of a new document shows the control's colours.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"
#include "tests/viewer_control/ShownDocument.h"
#include "tests/viewer_control/Win32Pixels.h"

using namespace viewctl;

namespace {

std::map<int32_t, int64_t> renderedArea;  // page -> pixels rendered since the last step
int renderedSlices = 0;
void countArea(void*, int32_t page, const ControlRect& rc) {
  renderedArea[page] += (int64_t)(rc.right - rc.left) * (rc.bottom - rc.top);
  ++renderedSlices;
}

std::vector<int32_t> pageNotices;
LRESULT CALLBACK pagingParent(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    const ControlNotify* n = reinterpret_cast<const ControlNotify*>(lp);
    if (n->header.code == notifyPage) {
      pageNotices.push_back((int32_t)n->value);
    }
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

uint32_t rgbOfColor(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

class PagingTest : public ::testing::Test, protected ShownDocument {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        showDocument(pagingParent, "PagingTestParent", "paging", {560, 560}, {460, 460}, 41, "pages.pdf", this, false));
    ASSERT_EQ(45, pdfGetPageCount(doc));
  }
  void TearDown() override {
    controlState().sliceRenderHook = nullptr;
    closeShown(*this);
  }
  // Paints what is pending and starts a new count.
  void paint() {
    UpdateWindow(view);
  }
  void resetCount() {
    renderedArea.clear();
    renderedSlices = 0;
  }
  // The page's rectangle in client pixels (any rotation).
  RECT pageClientRect(int page) {
    int uw = 0, uh = 0;
    pdfGetPageSizeAtDpi(doc, page, 72.0f, &uw, &uh);
    ControlPoint a{0, 0}, b{uw, uh};
    SendMessageA(view, msgPageToClient, (WPARAM)page, reinterpret_cast<LPARAM>(&a));
    SendMessageA(view, msgPageToClient, (WPARAM)page, reinterpret_cast<LPARAM>(&b));
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  // Pixels of the window where 'page' shows that differ from the engine's
  // bitmap of it; the number compared in *compared.
  int differing(const std::vector<uint32_t>& shot, int cw, int ch, int page, int rotation, float dpi, int* compared) {
    // Pages come round again going back and in each layout: each
    // reference bitmap is rendered once.
    Reference& cached = references[{page, rotation, (int)(dpi * 16)}];
    if (cached.pixels.empty()) {
      cached.pixels = pagePixels(view, doc, page, rotation, dpi, &cached.width, &cached.height);
      if (cached.pixels.empty()) return -1;
    }
    const std::vector<uint32_t>& ref = cached.pixels;
    int pw = cached.width, ph = cached.height;
    RECT pr = pageClientRect(page);
    // The layout's page size is truncated; a whole-page bitmap may have a
    // row or column more.
    int sw = 0, sh = 0;
    pdfGetPageSizeAtDpi(doc, page, dpi, &sw, &sh);
    if (rotation % 180) std::swap(sw, sh);
    EXPECT_NEAR(sw, pw, 1);
    EXPECT_NEAR(sh, ph, 1);
    const int stride = pw, rows = std::min(ph, sh);
    pw = std::min(pw, sw);
    int bad = 0;
    *compared = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < pw; ++x) {
        int sx = pr.left + x, sy = pr.top + y;
        if (sx < 0 || sy < 0 || sx >= cw || sy >= ch) continue;
        ++*compared;
        if (shot[(size_t)sy * cw + sx] != ref[(size_t)y * stride + x]) ++bad;
      }
    return bad;
  }
  // After a step to 'page': the window shows it (and in flipped single-page
  // layout nothing else: background and its frame around it, the page
  // centred when it is smaller than the window), and the step rendered
  // only the pages that show, none more than once.
  void expectShown(int page, const char* step, int rotation = 0) {
    SCOPED_TRACE(std::string(step) + " to page " + std::to_string(page));
    DocRecord* r = findDocRecordByWindow(view);
    ASSERT_NE(nullptr, r);
    const bool single = (r->layoutFlags & 3) == layoutSinglePage && !(r->layoutFlags & layoutContinuous);
    const float zoom = r->zoom;
    const int32_t last = std::max(r->lastVisiblePage, r->currentPage);
    ASSERT_LE(r->currentPage, page);
    ASSERT_GE(last, page);
    if (single) {
      EXPECT_EQ(page, r->currentPage);
    }
    int cw = 0, ch = 0;
    std::vector<uint32_t> shot = windowPixels(view, PixelSource::screen, &cw, &ch);
    int compared = 0;
    EXPECT_EQ(0, differing(shot, cw, ch, page, rotation, zoom, &compared));
    EXPECT_GT(compared, 100 * 100);
    for (const auto& [p, area] : renderedArea) {
      int w = 0, h = 0;
      pdfGetPageSizeAtDpi(doc, p, zoom, &w, &h);
      EXPECT_LE(area, (int64_t)w * h) << "page " << p << " rendered more than once";
      if (single) {
        EXPECT_EQ(page, p) << "a page that does not show was rendered";
      }
      EXPECT_GE(p, r->currentPage);
      EXPECT_LE(p, last);
    }
    if (single) {
      RECT pr = pageClientRect(page);
      if (!r->hScrollShown) {
        EXPECT_NEAR((cw - (pr.right - pr.left)) / 2, pr.left, 1) << "off centre";
      }
      if (!r->vScrollShown) {
        EXPECT_NEAR((ch - (pr.bottom - pr.top)) / 2, pr.top, 1) << "off centre";
      }
      const uint32_t background = rgbOfColor(controlState().colors[colorBackground - 1]);
      const uint32_t frame = rgbOfColor(controlState().colors[colorPageFrame - 1]);
      int stray = 0;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          if (x >= pr.left && x < pr.right && y >= pr.top && y < pr.bottom) continue;
          uint32_t px = shot[(size_t)y * cw + x];
          if (px != background && px != frame) ++stray;
        }
      EXPECT_EQ(0, stray) << "pixels of another page around the page";
    }
  }
  // One page turn: the page after (or before) the one asked for last, as
  // the control's messages number them.
  int turn(int page, bool forward) {
    LRESULT to = SendMessageA(view, forward ? msgNextPage : msgPreviousPage, (WPARAM)page, 0);
    resetCount();
    SendMessageA(view, msgGoToPage, (WPARAM)to, 0);
    paint();
    return (int)to;
  }
  void clickAtUser(int page, int ux, int uy) {
    ControlPoint p{ux, uy};
    SendMessageA(view, msgPageToClient, (WPARAM)page, reinterpret_cast<LPARAM>(&p));
    LPARAM at = MAKELPARAM(p.x, p.y);
    SendMessageA(view, WM_MOUSEMOVE, 0, at);
    resetCount();
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(view, WM_LBUTTONUP, 0, at);
    paint();
  }

  struct Reference {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
  };
  std::map<std::tuple<int, int, int>, Reference> references;  // page, rotation, 16 x dpi
};

TEST_F(PagingTest, EveryLayoutShowsTheRightPageAndRendersOnlyWhatShows) {
  ASSERT_EQ(1, SendMessageA(view, msgAttach, 0, reinterpret_cast<LPARAM>(doc)));
  SetForegroundWindow(parent);
  controlState().sliceRenderHook = countArea;
  for (uint16_t flags : {0x31, 0x35, 0x32, 0x36}) {
    SCOPED_TRACE("layout flags " + std::to_string(flags));
    SendMessageA(view, msgLayoutFlags, flags, 0);
    SendMessageA(view, msgViewRotation, 0, 0);
    resetCount();
    SendMessageA(view, msgGoToPage, 1, 72);
    paint();
    paint();
    ASSERT_NO_FATAL_FAILURE(expectShown(1, "start"));
    // Forward through 40 pages, then back.
    int page = 1;
    while (page < 40) {
      int to = turn(page, true);
      ASSERT_GT(to, page);
      page = to;
      ASSERT_NO_FATAL_FAILURE(expectShown(page, "forward"));
    }
    while (page > 1) {
      int to = turn(page, false);
      ASSERT_LT(to, page);
      page = to;
      ASSERT_NO_FATAL_FAILURE(expectShown(page, "back"));
    }
    // Jumps by message, and by the links of pages 1 (to 37) and 37 (to 3).
    resetCount();
    SendMessageA(view, msgGoToPage, 23, 0);
    paint();
    ASSERT_NO_FATAL_FAILURE(expectShown(23, "message"));
    resetCount();
    SendMessageA(view, msgGoToPage, 1, 0);
    paint();
    pageNotices.clear();
    clickAtUser(1, 35, 25);
    ASSERT_FALSE(pageNotices.empty());
    EXPECT_EQ(37, pageNotices.back());
    ASSERT_NO_FATAL_FAILURE(expectShown(37, "link"));
    clickAtUser(37, 35, 25);
    ASSERT_NO_FATAL_FAILURE(expectShown(3, "link back"));
    // Zoomed out, zoomed in and turned: still the right page, centred.
    for (int zoom : {40, 110}) {
      resetCount();
      SendMessageA(view, msgGoToPage, 3, zoom);
      paint();
      ASSERT_NO_FATAL_FAILURE(expectShown(3, ("zoom " + std::to_string(zoom)).c_str()));
    }
    resetCount();
    SendMessageA(view, msgViewRotation, 90, 0);
    paint();
    ASSERT_NO_FATAL_FAILURE(expectShown(3, "rotation", 90));
    SendMessageA(view, msgGoToPage, 3, 72);
  }
}

// The first paint of a newly attached document shows the background and
// blank pages at once; the page itself follows in the next paint.
TEST_F(PagingTest, FirstPaintShowsTheControlsColoursBeforeThePage) {
  SetForegroundWindow(parent);
  UpdateWindow(view);
  ASSERT_EQ(1, SendMessageA(view, msgAttach, 0, reinterpret_cast<LPARAM>(doc)));
  SendMessageA(view, msgGoToPage, 5, 72);
  controlState().sliceRenderHook = countArea;
  resetCount();
  InvalidateRect(view, nullptr, TRUE);
  paint();
  EXPECT_EQ(0, renderedSlices);
  int cw = 0, ch = 0;
  std::vector<uint32_t> shot = windowPixels(view, PixelSource::screen, &cw, &ch);
  const uint32_t background = rgbOfColor(controlState().colors[colorBackground - 1]);
  const uint32_t paper = rgbOfColor(controlState().colors[colorPage - 1]);
  const uint32_t frame = rgbOfColor(controlState().colors[colorPageFrame - 1]);
  int other = 0;
  for (uint32_t p : shot)
    if (p != background && p != paper && p != frame) ++other;
  EXPECT_EQ(0, other);
  EXPECT_EQ(background, shot[0]);
  RECT pr = pageClientRect(5);
  EXPECT_EQ(paper, shot[(size_t)(pr.top + 2) * cw + pr.left + 2]);
  // The page's part was asked for again: the next paint renders it.
  paint();
  EXPECT_GT(renderedSlices, 0);
  ASSERT_NO_FATAL_FAILURE(expectShown(5, "first paint"));
}

}  // namespace
