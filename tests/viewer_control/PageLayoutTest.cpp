// Layouts, fit zooms, scroll bars, scrolling, the wheel and auto-scroll over
// a five-page document of different page sizes (tests/data/control/
// make-layout.py): at zoom 72 the pages are 100x150, 80x120, 120x100,
// 60x200 and 60x90 pixels.
#include "viewer/control/PageLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tests/viewer_control/FakeViewHost.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewScroll.h"

using namespace viewctl;

namespace {

const std::string layoutPdf = std::string(PG_TEST_DATA_DIR) + "/control/layout.pdf";
const std::string onePagePdf = std::string(PG_TEST_DATA_DIR) + "/render/fill_rgb.pdf";
int layoutWindow;
WindowRef layoutWin = &layoutWindow;

class PageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    doc = pdfOpenDocument(layoutPdf.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(1, send(msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
    r = findDocRecordByWindow(layoutWin);
  }
  void TearDown() override {
    send(msgDetach);
    pdfCloseDocument(doc);
  }
  MessageResult send(uint32_t msg, MessageWParam wp = 0, MessageLParam lp = 0) {
    return handleControlMessage(host, layoutWin, msg, wp, lp);
  }
  std::vector<int32_t> notices(uint32_t code) {
    std::vector<int32_t> v;
    for (auto& n : host.notices)
      if (n.code == code) v.push_back((int32_t)n.value);
    return v;
  }
  FakeViewHost host;
  DocHandle doc = nullptr;
  DocRecord* r = nullptr;
};

struct Slot {
  int32_t x, y, w, h;
};

TEST_F(PageLayoutTest, EveryLayoutAtZoom72) {
  struct Case {
    const char* name;
    uint16_t flags;
    int32_t page;
    int result;
    int32_t width, height;
    std::vector<Slot> slots;  // empty: not checked
  } cases[] = {
      {"single continuous, gaps 6: narrower pages centred", 0x35, 1, 1, 120, 684,
       {{10, 0, 100, 150}, {20, 156, 80, 120}, {0, 282, 120, 100}, {30, 388, 60, 200}, {30, 594, 60, 90}}},
      {"single continuous, gaps 1", 0x05, 1, 1, 120, 664,
       {{10, 0, 100, 150}, {20, 151, 80, 120}, {0, 272, 120, 100}, {30, 373, 60, 200}, {30, 574, 60, 90}}},
      {"single page 3: the slots of pages laid out before are cleared", 0x31, 3, 1, 120, 100,
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 120, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"two-up page 4 shows 3 and 4, the shorter lowered", 0x32, 4, 1, 186, 200,
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 50, 120, 100}, {126, 0, 60, 200}, {0, 0, 0, 0}}},
      {"two-up, first alone: page 1 alone", 0x72, 1, 1, 100, 150,
       {{0, 0, 100, 150}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"two-up, first alone: page 3 shows 2 and 3", 0x72, 3, 1, 206, 120,
       {{0, 0, 0, 0}, {0, 0, 80, 120}, {86, 10, 120, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"two-up, gaps 1: page 5 alone at the end", 0x02, 5, 1, 60, 90, {}},
      {"two-up continuous: pairs and a last page", 0x36, 1, 1, 186, 452,
       {{0, 0, 100, 150}, {106, 15, 80, 120}, {0, 206, 120, 100}, {126, 156, 60, 200}, {0, 362, 60, 90}}},
      {"two-up continuous, first alone: pairs centred", 0x76, 1, 1, 206, 482,
       {{116, 0, 100, 150}, {0, 156, 80, 120}, {86, 166, 120, 100}, {40, 282, 60, 200}, {106, 337, 60, 90}}},
      {"neither single nor two-up", 0x34, 1, 0, 0, 0, {}},
      {"both single and two-up", 0x37, 1, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->layoutFlags = c.flags;
    r->zoom = 72.0f;
    LayoutExtent e;
    EXPECT_EQ(c.result, computePageLayout(*r, c.page, &e));
    EXPECT_EQ(c.width, e.width);
    EXPECT_EQ(c.height, e.height);
    for (size_t i = 0; i < c.slots.size(); ++i) {
      const PageSlot& s = r->pageSlots[i];
      EXPECT_EQ(c.slots[i].x, s.x) << "page " << i + 1;
      EXPECT_EQ(c.slots[i].y, s.y) << "page " << i + 1;
      EXPECT_EQ(c.slots[i].w, s.width) << "page " << i + 1;
      EXPECT_EQ(c.slots[i].h, s.height) << "page " << i + 1;
    }
  }
  // The view's rotation swaps every page.
  r->layoutFlags = 0x31;
  r->rotation = 90;
  LayoutExtent e;
  EXPECT_EQ(1, computePageLayout(*r, 5, &e));
  EXPECT_EQ(90, e.width);
  EXPECT_EQ(60, e.height);
}

TEST_F(PageLayoutTest, OnePageDocumentInTwoUpIsLaidOutAsSinglePage) {
  DocHandle one = pdfOpenDocument(onePagePdf.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, one);
  int other;
  FakeViewHost h2;
  ASSERT_EQ(1, handleControlMessage(h2, &other, msgAttach, 0, reinterpret_cast<MessageLParam>(one)));
  DocRecord* o = findDocRecordByWindow(&other);
  o->layoutFlags = 0x76;
  LayoutExtent e;
  EXPECT_EQ(1, computePageLayout(*o, 1, &e));
  EXPECT_EQ(0x76, o->layoutFlags);  // restored
  EXPECT_EQ(o->pageSlots[0].width, e.width);
  EXPECT_EQ(0, o->pageSlots[0].x);
  EXPECT_GT(e.width, 0);
  handleControlMessage(h2, &other, msgDetach, 0, 0);
  pdfCloseDocument(one);
}

TEST_F(PageLayoutTest, FitZoomsNarrowForTheScrollBars) {
  // Window 600 x 800, no border, bars of 16: available 588 x 788.
  struct Case {
    int32_t mode;
    uint16_t flags;
    double zoom;
  } cases[] = {
      // page 1 (100 x 150) is 882 pixels high at fit width: with the bar, 572 wide.
      {-2, 0x31, 572 * 72.0 / 100},
      {-3, 0x31, 788 * 72.0 / 150},
      {-4, 0x31, 788 * 72.0 / 150},
      // continuous: fit page measures page 1 alone; fit width the widest page.
      // (page 1 fits at 378.24, where the 120-pixel page 3 needs the horizontal bar too)
      {-3, 0x35, (788 - 16) * 72.0 / 150},
      {-2, 0x35, 572 * 72.0 / 120},
      // two-up with the horizontal gap: 6 off both widths; the pair 1-2 is 186.
      {-2, 0x32, (588 - 6) * 72.0 / 180},
      {-3, 0x32, (588 - 6) * 72.0 / 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.flags);
    send(msgLayoutFlags, c.flags);
    send(msgGoToPage, 1, c.mode);
    EXPECT_EQ(c.mode, r->zoomMode);
    EXPECT_NEAR(c.zoom, r->zoom, 0.01);
  }
  // Continuous two-up: fit page fits the width of the pages (186 less the
  // gap's 6), in a window where their height would fit a lower zoom; then
  // both bars show.
  host.width = 1200;
  send(msgLayoutFlags, 0x36);
  send(msgGoToPage, 1, -3);
  EXPECT_NEAR((1200 - 2 * layoutMargin - 16 - 6) * 72.0 / 180, r->zoom, 0.01);
  host.width = 600;
}

// A zoom the caller sets is lowered only where the layout would pass the
// control's 32-bit coordinates: to the largest whose layout fits
// maxLayoutSide, in every layout.
TEST_F(PageLayoutTest, ZoomBeyondTheCoordinatesIsLowered) {
  for (uint16_t flags : {0x31, 0x35, 0x32, 0x36, 0x76}) {
    SCOPED_TRACE(flags);
    send(msgLayoutFlags, flags);
    send(msgGoToPage, 4, 72);
    LayoutExtent at72;
    ASSERT_EQ(1, computePageLayout(*r, r->currentPage, &at72));
    const double side = std::max(at72.width, at72.height);
    send(msgGoToPage, 4, 2000000000);
    EXPECT_EQ(0, r->zoomMode);
    EXPECT_LT(r->zoom, 2e9f);
    // Within a few pixels a page of the limit's zoom.
    EXPECT_GT(r->zoom, 72.0 * (double)maxLayoutSide / side * 0.99);
    LayoutExtent e;
    EXPECT_EQ(1, computePageLayout(*r, r->currentPage, &e));
    EXPECT_LE(e.width, maxLayoutSide);
    EXPECT_LE(e.height, maxLayoutSide);
    EXPECT_GT(std::max(e.width, e.height), maxLayoutSide * 0.99);
    // The layout and the bars are whole: in continuous layout the last
    // page (alone at the end, or the taller of the last pair) ends it.
    const PageSlot& last = r->pageSlots[(flags & layoutFirstAlone) ? 3 : 4];
    if (flags & layoutContinuous) {
      EXPECT_EQ(e.height, last.y + last.height);
    }
    EXPECT_EQ(e.height + 2 * layoutMargin, host.bars[scrollVertical].max);
    // A zoom whose layout fits stays as it is.
    send(msgGoToPage, 4, 100000);
    EXPECT_EQ(100000.0f, r->zoom);
  }
}

TEST_F(PageLayoutTest, ScrollBarsFollowTheLayout) {
  send(msgLayoutFlags, 0x35);
  send(msgGoToPage, 1, 72);  // 132 x 696 canvas in 600 x 800: no bars
  EXPECT_EQ(0, r->hScrollShown);
  EXPECT_EQ(0, r->vScrollShown);
  send(msgGoToPage, 1, 144);  // 252 x 1356: vertical only
  EXPECT_EQ(0, r->hScrollShown);
  EXPECT_EQ(1, r->vScrollShown);
  EXPECT_TRUE(host.barShown[scrollVertical]);
  EXPECT_EQ(0, host.bars[scrollVertical].min);
  EXPECT_EQ(1356, host.bars[scrollVertical].max);
  EXPECT_EQ(800, host.bars[scrollVertical].page);
  send(msgGoToPage, 1, 576);  // 972 wide: both, the horizontal one shortening the vertical page
  EXPECT_EQ(1, r->hScrollShown);
  EXPECT_EQ(800 - 16, host.bars[scrollVertical].page);
  EXPECT_EQ(600 - 16, host.bars[scrollHorizontal].page);
  send(msgGoToPage, 1, 36);
  EXPECT_FALSE(host.barShown[scrollVertical]);
  EXPECT_FALSE(host.barShown[scrollHorizontal]);
}

TEST_F(PageLayoutTest, ContinuousScrollingAndPages) {
  send(msgLayoutFlags, 0x35);
  send(msgGoToPage, 1, 144);  // slots y: 0, 306, 552, 758, 1164; canvas 1356, page 800
  host.notices.clear();
  send(msgGoToPage, 3, 0);
  EXPECT_EQ(552, host.bars[scrollVertical].pos);
  EXPECT_EQ(3, r->currentPage);
  EXPECT_EQ(3, send(msgLargestVisiblePage));
  EXPECT_EQ(std::vector<int32_t>{3}, notices(notifyPage));

  // Line steps: 144 * 60 / 72 = 120 down; top; bottom limited to the end.
  send(msgGoToPage, 2, 0);
  host.notices.clear();
  handleScrollRequest(host, *r, scrollVertical, scrollLineDown, 0);
  EXPECT_EQ(426, host.bars[scrollVertical].pos);
  ASSERT_FALSE(host.scrolls.empty());
  EXPECT_EQ(-120, host.scrolls.back().second);
  EXPECT_EQ(std::vector<int32_t>{1}, notices(notifyScroll));
  handleScrollRequest(host, *r, scrollVertical, scrollBottom, 0);
  EXPECT_EQ(1356 - 800 + 1, host.bars[scrollVertical].pos);
  handleScrollRequest(host, *r, scrollVertical, scrollTop, 0);
  EXPECT_EQ(0, host.bars[scrollVertical].pos);
  refreshVisiblePages(host, *r);
  EXPECT_EQ(1, r->currentPage);
  // Page down goes from the largest visible page to the next one's top.
  host.notices.clear();
  handleScrollRequest(host, *r, scrollVertical, scrollPageDown, 0);
  EXPECT_EQ(306, host.bars[scrollVertical].pos);
  refreshVisiblePages(host, *r);
  // (page 3, 240 x 200, shows a larger area than page 2, 160 x 240)
  EXPECT_EQ(std::vector<int32_t>{3}, notices(notifyPage));
  EXPECT_EQ(3, send(msgLargestVisiblePage));
  // Thumb track always reports the page; a bar that is hidden ignores requests.
  host.notices.clear();
  handleScrollRequest(host, *r, scrollVertical, scrollThumbTrack, 310);
  EXPECT_EQ(std::vector<int32_t>{3}, notices(notifyPage));
  handleScrollRequest(host, *r, scrollHorizontal, scrollLineDown, 0);
  EXPECT_EQ(0, host.bars[scrollHorizontal].pos);

  // Coordinates follow the scroll: page 2's top-left corner (user 0, 120).
  ControlPoint p{0, 120};
  ASSERT_EQ(0, send(msgPageToClient, 2, reinterpret_cast<MessageLParam>(&p)));
  int32_t cw = 600 - 16;
  EXPECT_EQ((cw - 252) / 2 + 6 + 40, p.x);  // centred canvas, page 2 centred in the layout
  EXPECT_EQ(6 + 306 - 310, p.y);
  ASSERT_EQ(0, send(msgClientToPage, 2, reinterpret_cast<MessageLParam>(&p)));
  EXPECT_EQ(0, p.x);
  EXPECT_EQ(120, p.y);
  ControlRect vis{};
  // The view spans layout rows 304 to 1104: page 4 (758 to 1158) in part,
  // page 1 (0 to 300) not at all.
  EXPECT_EQ(1, send(msgVisiblePart, 4, reinterpret_cast<MessageLParam>(&vis)));
  EXPECT_EQ(0, vis.left);
  EXPECT_EQ(0, vis.top);
  EXPECT_EQ(120, vis.right);
  EXPECT_EQ(1104 - 758, vis.bottom);
  EXPECT_EQ(0, send(msgVisiblePart, 1, reinterpret_cast<MessageLParam>(&vis)));
  EXPECT_EQ(0, vis.bottom);
}

TEST_F(PageLayoutTest, WheelFlipsPagesOutsideContinuousLayout) {
  send(msgLayoutFlags, 0x32);
  send(msgGoToPage, 1, 72);
  host.notices.clear();
  EXPECT_TRUE(handleWheelScroll(host, *r, -120, false));
  EXPECT_EQ(3, r->currentPage);
  EXPECT_EQ(std::vector<int32_t>{3}, notices(notifyPage));
  EXPECT_EQ(std::vector<int32_t>{1}, notices(notifyScroll));
  EXPECT_TRUE(handleWheelScroll(host, *r, -120, false));
  EXPECT_EQ(5, r->currentPage);
  EXPECT_TRUE(handleWheelScroll(host, *r, -120, false));  // no further pair
  EXPECT_EQ(5, r->currentPage);
  EXPECT_TRUE(handleWheelScroll(host, *r, 120, false));
  EXPECT_EQ(3, r->currentPage);
  // Ctrl or the dynamic zoom tool leave the wheel to zooming.
  EXPECT_FALSE(handleWheelScroll(host, *r, 120, true));
  r->tool = 4;
  EXPECT_FALSE(handleWheelScroll(host, *r, 120, false));
  r->tool = 1;
  // With page 1 alone, going back from the pair 2-3 reaches page 1.
  send(msgLayoutFlags, 0x72);
  send(msgGoToPage, 2, 0);
  EXPECT_TRUE(handleWheelScroll(host, *r, 120, false));
  EXPECT_EQ(1, r->currentPage);
  // A page taller than the window scrolls within before it flips.
  send(msgLayoutFlags, 0x31);
  send(msgGoToPage, 4, 576);  // 1600 pixels high
  EXPECT_TRUE(handleWheelScroll(host, *r, -120, false));
  EXPECT_EQ(4, r->currentPage);
  EXPECT_EQ(480, host.bars[scrollVertical].pos);
}

TEST_F(PageLayoutTest, AutoScrollTurnsAtTheEndsAndStops) {
  host.height = 300;  // at the end page 5 is the largest visible page
  send(msgLayoutFlags, 0x35);
  send(msgGoToPage, 1, 144);
  // Started at the very end: the first tick turns upwards and keeps running.
  handleScrollRequest(host, *r, scrollVertical, scrollBottom, 0);
  refreshVisiblePages(host, *r);
  EXPECT_EQ(0, send(msgAutoScroll, 3, 10));
  EXPECT_EQ(10u, host.timers[110]);
  autoScrollTick(host, *r);
  EXPECT_EQ(4 | 1, r->autoScroll);
  autoScrollTick(host, *r);  // moving up by two pixels
  EXPECT_EQ(1356 - 300 + 1 - 2, host.bars[scrollVertical].pos);
  // Running down into the end stops, the direction kept.
  send(msgAutoScroll, (MessageWParam)(intptr_t)-2);
  send(msgAutoScroll, 1, 10);
  r->autoScroll = (uint16_t)((r->autoScroll & ~4) | 2 | 1);
  r->autoScroll &= (uint16_t)~0x80;
  handleScrollRequest(host, *r, scrollVertical, scrollBottom, 0);
  refreshVisiblePages(host, *r);
  host.notices.clear();
  autoScrollTick(host, *r);
  EXPECT_EQ(0, r->autoScroll & 1);
  EXPECT_EQ(0u, host.timers.count(110));
  EXPECT_EQ(std::vector<int32_t>{1}, notices(notifyScroll));
  // At the top moving up: turns down (and stops, not being the first tick).
  handleScrollRequest(host, *r, scrollVertical, scrollTop, 0);
  refreshVisiblePages(host, *r);
  r->autoScroll = 4 | 1;
  autoScrollTick(host, *r);
  EXPECT_EQ(2, r->autoScroll);
}

}  // namespace
