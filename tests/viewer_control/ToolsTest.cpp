// The mouse over a fake window system: links and web-address text under
// the pointer and what a click on them does, the marquee's zoom steps and
// limits, dragging a text selection and a snapshot, the hand and the
// wheel's zoom.
#include "viewer/control/ViewTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// find.pdf page 1 (300 x 200 points): links in 40 x 20 boxes at y 20-40
// (x 20 go to page 3, x 80 http://example.com/x, x 140 javascript:, x 200
// file:), "visit www.example.com today" at baseline 120 from x 20.
const std::string toolsPdf = std::string(PG_TEST_DATA_DIR) + "/control/find.pdf";

int windowT, parentT;
WindowRef T = &windowT;

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    doc = pdfOpenDocument(toolsPdf.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    host.parents[T] = &parentT;
    ASSERT_EQ(1, send(msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
    r = findDocRecordByWindow(T);
    send(msgGoToPage, 1, 72);
    paint();
    host.notices.clear();
  }
  void TearDown() override {
    controlState().dragActive = false;
    controlState().hoverPage = 0;
    send(msgDetach);
    pdfCloseDocument(doc);
  }
  MessageResult send(uint32_t msg, MessageWParam wp = 0, MessageLParam lp = 0) {
    return handleControlMessage(host, T, msg, wp, lp);
  }
  // Client position of a point of the current page given in user space
  // (points from the bottom-left corner; 72 dpi puts one pixel per point).
  // The engine knows a page's annotations once it has drawn the page, as
  // the window's painting does before the pointer can be over it.
  void paint() { doc->renderPageSlice(r->currentPage, -1, -1, -1, -1, 0, r->zoom, r->zoom, outputPurposeView, nullptr, nullptr); }
  ControlPoint at(int32_t ux, int32_t uy) {
    ControlPoint p{ux, uy};
    send(msgPageToClient, (MessageWParam)r->currentPage, reinterpret_cast<MessageLParam>(&p));
    return p;
  }
  void click(ControlPoint p, uint32_t keys = 0) {
    handleMouseMove(host, *r, p.x, p.y, keys);
    handleLeftButtonDown(host, *r, p.x, p.y, keys | keyLeftButton);
    handleLeftButtonUp(host, *r, p.x, p.y, keys);
  }
  void drag(ControlPoint from, ControlPoint to, uint32_t keys = 0) {
    handleMouseMove(host, *r, from.x, from.y, keys);
    handleLeftButtonDown(host, *r, from.x, from.y, keys | keyLeftButton);
    handleMouseMove(host, *r, (from.x + to.x) / 2, (from.y + to.y) / 2, keys | keyLeftButton);
    handleMouseMove(host, *r, to.x, to.y, keys | keyLeftButton);
    handleLeftButtonUp(host, *r, to.x, to.y, keys);
  }
  bool heard(uint32_t code, intptr_t value) {
    for (const auto& n : host.notices)
      if (n.code == code && n.value == value) return true;
    return false;
  }

  FakeViewHost host;
  DocHandle doc = nullptr;
  DocRecord* r = nullptr;
};

TEST_F(ToolsTest, LinksUnderThePointerAndTheirClicks) {
  // Over the go-to link: the link cursor; a click goes to page 3.
  ControlPoint goTo = at(40, 30);
  handleMouseMove(host, *r, goTo.x, goTo.y, 0);
  EXPECT_EQ(1, controlState().hoverPage);
  EXPECT_EQ(cursorLink, host.cursor);
  click(goTo);
  EXPECT_EQ(3, r->currentPage);
  EXPECT_TRUE(heard(notifyPage, 3));
  EXPECT_FALSE(controlState().dragActive);  // the tool did not start

  struct Case {
    int32_t ux, uy;
    const char* opened;  // nullptr: nothing goes to the shell
  } cases[] = {
      {100, 30, "http://example.com/x"},
      {160, 30, nullptr},  // javascript:
      {220, 30, nullptr},  // file:
      {100, 124, "http://www.example.com"},  // page text with "www."
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ux);
    send(msgGoToPage, 1, 72);
    paint();
    host.opened.clear();
    host.notices.clear();
    click(at(c.ux, c.uy));
    if (c.opened) {
      ASSERT_EQ(1u, host.opened.size());
      EXPECT_EQ(c.opened, host.opened[0]);
    } else {
      EXPECT_TRUE(host.opened.empty());
    }
    EXPECT_EQ(1, r->currentPage);
    for (const auto& n : host.notices) EXPECT_NE(notifyOpenFile, n.code);
  }

  // Without links out of the document, web-address text is plain text and a
  // click starts the tool; links inside still work.
  send(msgLinkOptions, 1);
  host.opened.clear();
  ControlPoint text = at(100, 124);
  handleMouseMove(host, *r, text.x, text.y, 0);
  EXPECT_EQ(0, controlState().hoverPage);
  EXPECT_EQ(cursorOpenHand, host.cursor);
  handleLeftButtonDown(host, *r, text.x, text.y, keyLeftButton);
  EXPECT_TRUE(controlState().dragActive);
  handleLeftButtonUp(host, *r, text.x, text.y, 0);
  EXPECT_TRUE(host.opened.empty());
  ControlPoint uri = at(100, 30);
  handleMouseMove(host, *r, uri.x, uri.y, 0);
  EXPECT_EQ(0, controlState().hoverPage);
  handleMouseMove(host, *r, goTo.x, goTo.y, 0);
  EXPECT_EQ(1, controlState().hoverPage);
}

TEST_F(ToolsTest, FormFieldsUnderThePointer) {
  // find.pdf page 6: a text field at 20-120 x 60-80, a check box at 200-220.
  send(msgGoToPage, 6, 72);
  paint();
  struct Case {
    int32_t ux;
    uint16_t options;
    int32_t hover;
    int cursor;
  } cases[] = {{70, 7, 6, cursorTextBeam}, {210, 7, 6, cursorLink}, {70, 3, 0, cursorOpenHand},
               {160, 7, 0, cursorOpenHand}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ux);
    send(msgLinkOptions, c.options);
    host.cursor = -1;
    ControlPoint p = at(c.ux, 70);
    handleMouseMove(host, *r, p.x, p.y, 0);
    EXPECT_EQ(c.hover, controlState().hoverPage);
    EXPECT_EQ(c.cursor, host.cursor);
    // A click on a field does nothing here, and starts no tool.
    handleLeftButtonDown(host, *r, p.x, p.y, keyLeftButton);
    EXPECT_EQ(c.hover == 0, controlState().dragActive);
    handleLeftButtonUp(host, *r, p.x, p.y, 0);
    EXPECT_FALSE(controlState().dragActive);
    EXPECT_EQ(6, r->currentPage);
  }
}

TEST_F(ToolsTest, MarqueeClicksAndDragsKeepToTheZoomLimits) {
  send(msgTool, toolMarquee);
  ControlPoint mid = at(150, 100);
  struct Step {
    float from;
    uint32_t keys;
    int32_t zoom;
  } steps[] = {{72, 0, 90}, {72, keyControl, 57}, {1000, 0, 1152}, {5, keyControl, 5}, {6, keyControl, 5}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from);
    send(msgGoToPage, 1, (MessageLParam)(int32_t)s.from);
    r->zoom = s.from;
    mid = at(150, 100);
    click(mid, s.keys);
    EXPECT_EQ(s.zoom, send(msgGetZoom));
    EXPECT_EQ((float)s.zoom, r->zoom);  // a whole number, never below 4.5
    EXPECT_EQ(0, r->zoomMode);
  }
  // A drag of a few pixels would zoom far beyond the highest zoom: limited.
  ControlPoint a;
  for (ControlPoint by : {ControlPoint{3, 2}, ControlPoint{1, 7}, ControlPoint{9, 1}}) {
    SCOPED_TRACE(by.x);
    send(msgGoToPage, 1, 72);
    a = at(100, 150);
    drag(a, ControlPoint{a.x + by.x, a.y + by.y});
    EXPECT_LE(r->zoom, 1152.0f);
    EXPECT_GT(r->zoom, 1000.0f);
  }
  // A drag around half the page's width doubles the zoom, about.
  send(msgGoToPage, 1, 72);
  int32_t cw = 0, ch = 0;
  host.clientSize(T, &cw, &ch);
  a = at(50, 150);
  drag(a, ControlPoint{a.x + cw / 2, a.y + ch / 4});
  EXPECT_NEAR(144, r->zoom, 2);
  EXPECT_TRUE(host.focusRects.size() >= 2);
}

TEST_F(ToolsTest, DraggedSelectionAndSnapshot) {
  send(msgGoToPage, 2, 72);
  send(msgTool, toolSelectText);
  drag(at(10, 135), at(290, 110));
  EXPECT_EQ(2, r->selectionPage);
  ASSERT_EQ(1u, r->pageSlots[1].selectionRects.size());
  EXPECT_EQ(1, send(msgHasSelection));
  ASSERT_FALSE(host.highlights.empty());
  // A new press takes the highlight away first and clears the selection.
  size_t shown = host.highlights.size();
  ControlPoint p = at(150, 20);
  handleMouseMove(host, *r, p.x, p.y, 0);
  handleLeftButtonDown(host, *r, p.x, p.y, keyLeftButton);
  EXPECT_EQ(shown + 1, host.highlights.size());
  EXPECT_EQ(0, send(msgHasSelection));
  handleLeftButtonUp(host, *r, p.x, p.y, 0);

  send(msgTool, toolSnapshot);
  drag(at(10, 190), at(110, 140));
  EXPECT_EQ(1, host.clipboardPictures);
  EXPECT_NEAR(100, host.pictureWidth, 1);
  EXPECT_NEAR(50, host.pictureHeight, 1);
  EXPECT_EQ(snapshotFlashMilliseconds, host.timers[snapshotFlashTimer]);
  endSnapshotFlash(host, *r);
  EXPECT_EQ(0u, host.timers.count(snapshotFlashTimer));
  // Starting outside every page copies nothing.
  ControlPoint outside = at(-3, 210);
  drag(outside, at(100, 150));
  EXPECT_EQ(1, host.clipboardPictures);
}

// paragraphs.pdf (400 x 400 points): a heading and paragraphs at x 40 of 3
// "north", 4 "south", 2 "west" and 3 "east" lines, 10 points, 12 apart;
// the south lines' boxes run from y 119 to 169 from the top.
TEST_F(ToolsTest, WhatIsHighlightedIsWhatIsCopied) {
  send(msgDetach);
  pdfCloseDocument(doc);
  doc = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/search/paragraphs.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  ASSERT_EQ(1, send(msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
  r = findDocRecordByWindow(T);
  // Three pixels a point: a point lost to rounding is three pixels.
  send(msgGoToPage, 1, 216);
  send(msgTool, toolSelectText);
  const ControlPoint top = at(0, 400);
  auto px = [&](double x, double y) { return ControlPoint{top.x + (int32_t)x, top.y + (int32_t)y}; };
  auto copied = [&] {
    host.clipboard.clear();
    send(msgCopyText);
    std::u16string s;
    for (size_t i = 0; i + 1 < host.clipboard.size(); i += 2)
      s.push_back((char16_t)(host.clipboard[i] | host.clipboard[i + 1] << 8));
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
  };
  // Around the second paragraph, below the first paragraph's heading and
  // block: its four lines are highlighted and copied whole.
  drag(px(90, 360), px(1000, 500));
  EXPECT_EQ(4u, r->pageSlots[0].selectionRects.size());
  EXPECT_EQ(u"south one opens the second paragraph now\r\nsouth two follows on the next line\r\n"
            u"south three keeps going further on\r\nsouth four ends the paragraph\r\n",
            copied());
  // A right edge a pixel into a word whose start a whole point of page
  // space would miss: the highlight reaches over the word, and so does the
  // copy (it went by bounds in page space, a point short).
  std::vector<double> words;
  ASSERT_EQ(4, doc->enumWordRects(1, 216, 0, 130, 380, 130, 380, 4, false,
                                  [](int, double x1, double, double, double, void* ud) {
                                    static_cast<std::vector<double>*>(ud)->push_back(x1);
                                  },
                                  &words));
  const std::u16string after[] = {u"south one", u"south one opens", u"south one opens the",
                                  u"south one opens the second"};
  int k = 0;
  int32_t edge = 0;
  for (; k < 4; ++k) {
    edge = (int32_t)(words[(size_t)k] * 3) + 1;
    if (edge / 3 * 3 < words[(size_t)k] * 3) break;
  }
  ASSERT_LT(k, 4);
  drag(px(90, 370), px(edge, 385));
  ASSERT_EQ(1u, r->pageSlots[0].selectionRects.size());
  EXPECT_GT(r->pageSlots[0].selectionRects[0].right, words[(size_t)k] + 4);
  EXPECT_EQ(after[k] + u"\r\n", copied());
  // After a zoom change the copy goes by the selection's bounds in page
  // space: the same line.
  send(msgGoToPage, 1, 72);
  EXPECT_EQ(0u, copied().find(u"south"));
}

TEST_F(ToolsTest, DynamicZoomFollowsThePointer) {
  send(msgTool, toolDynamicZoom);
  ControlPoint p = at(150, 100);
  handleLeftButtonDown(host, *r, p.x, p.y, keyLeftButton);
  handleMouseMove(host, *r, p.x, p.y - 10, keyLeftButton);
  handleMouseMove(host, *r, p.x, p.y - 30, keyLeftButton);
  EXPECT_FLOAT_EQ(102.0f, r->zoom);  // one dot per inch per pixel up
  EXPECT_EQ(0, r->zoomMode);
  handleMouseMove(host, *r, p.x, p.y + 500, keyLeftButton);
  EXPECT_FLOAT_EQ(4.5f, r->zoom);  // never below the lowest
  handleLeftButtonUp(host, *r, p.x, p.y + 500, 0);
  EXPECT_FALSE(controlState().dragActive);
  // With this tool the wheel zooms, Ctrl or not.
  EXPECT_FALSE(handleWheelScroll(host, *r, -120, false));
}

TEST_F(ToolsTest, FullScreenButtonsTurnPages) {
  send(msgDisplayMode, 2);
  ControlPoint p = at(150, 100);
  handleLeftButtonDown(host, *r, p.x, p.y, keyLeftButton);
  handleLeftButtonUp(host, *r, p.x, p.y, 0);
  EXPECT_EQ(2, r->currentPage);
  EXPECT_FALSE(controlState().dragActive);
  EXPECT_TRUE(heard(notifyPage, 2));  // the parent's page keys go on from it
  host.notices.clear();
  handleRightButtonDown(host, *r);
  handleRightButtonDown(host, *r);  // not before page 1
  EXPECT_EQ(1, r->currentPage);
  EXPECT_TRUE(heard(notifyPage, 1));
  EXPECT_EQ(1, std::count_if(host.notices.begin(), host.notices.end(),
                             [](const FakeViewHost::Notice& n) { return n.code == notifyPage; }));
  handleMouseMove(host, *r, p.x, p.y, 0);
  EXPECT_EQ(cursorFullScreen, host.cursor);
  send(msgGoToPage, 6, 72);
  handleLeftButtonDown(host, *r, p.x, p.y, keyLeftButton);  // not after the last page
  EXPECT_EQ(6, r->currentPage);
  send(msgDisplayMode, 1);
}

TEST_F(ToolsTest, HandAndWheelZoom) {
  send(msgGoToPage, 2, 288);
  send(msgGoToPage, 1, 288);  // 1200 x 800 pixels: both bars, from the top-left corner
  ASSERT_TRUE(r->hScrollShown);
  ASSERT_TRUE(r->vScrollShown);
  ControlPoint p = at(150, 100);
  drag(p, ControlPoint{p.x - 40, p.y - 30});
  EXPECT_EQ(40, host.bars[scrollHorizontal].pos);
  EXPECT_NEAR(30, host.bars[scrollVertical].pos, 1);  // the point itself is rounded
  EXPECT_TRUE(heard(notifyScroll, 1));

  // Ctrl with the wheel zooms around the pointer.
  EXPECT_FALSE(handleWheelScroll(host, *r, 120, true));
  p = at(150, 100);
  handleWheelZoom(host, *r, 120, p.x, p.y);
  EXPECT_EQ(360, send(msgGetZoom));
  ControlPoint after = at(150, 100);
  EXPECT_NEAR(p.x, after.x, 3);
  EXPECT_NEAR(p.y, after.y, 3);
  handleWheelZoom(host, *r, -120, p.x, p.y);
  EXPECT_EQ(288, send(msgGetZoom));
}

}  // namespace
