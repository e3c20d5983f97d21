#include "viewer/control/ControlMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/front/PDFFile.h"
#include "tests/viewer_control/FakeViewHost.h"
#include "engine/core/textmap/EngineSettings.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/PageLayout.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewFind.h"
#include "viewer/control/ViewScroll.h"

using namespace viewctl;

namespace {

const std::string messagesPdf = std::string(PG_TEST_DATA_DIR) + "/render/info.pdf";
const std::string plainPdf = std::string(PG_TEST_DATA_DIR) + "/render/fill_rgb.pdf";

// Window identities for the fake host.
int windowA, windowB, parentA;
WindowRef A = &windowA, B = &windowB;

class ControlMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    doc = pdfOpenDocument(messagesPdf.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    host.parents[A] = &parentA;
  }
  void TearDown() override {
    send(A, msgDetach);
    send(B, msgDetach);
    if (doc) pdfCloseDocument(doc);
    EXPECT_EQ(0, controlState().docs.count());
  }
  MessageResult send(WindowRef w, uint32_t msg, MessageWParam wp = 0, MessageLParam lp = 0) {
    return handleControlMessage(host, w, msg, wp, lp);
  }
  // Whether the document's raster device exists (a one-pixel slice renders).
  bool renderingSetUp() { return doc->renderPageSlice(2, 0, 0, 1, 1, 0, 72, 72, outputPurposeView, nullptr, nullptr); }
  MessageLParam handle() const { return reinterpret_cast<MessageLParam>(doc); }
  // The actions of the document's outline entries, in order.
  std::vector<AnnotLinkAction*> outlineActions() {
    std::vector<AnnotLinkAction*> actions;
    pdfEnumOutline(
        doc,
        [](const uint16_t*, int, AnnotLinkAction* a, int, void* ud) {
          static_cast<std::vector<AnnotLinkAction*>*>(ud)->push_back(a);
          return 1;
        },
        &actions);
    return actions;
  }

  FakeViewHost host;
  DocHandle doc = nullptr;
};

TEST_F(ControlMessagesTest, AttachSetsTheRecordUp) {
  setControlLastError(0);
  EXPECT_EQ(0, send(A, msgAttach, 0, 12345));
  EXPECT_EQ(errNotOpen, getControlLastError());
  EXPECT_EQ(nullptr, findDocRecordByWindow(A));

  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  DocRecord* r = findDocRecordByWindow(A);
  ASSERT_EQ(findDocRecordByHandle(doc), r);
  EXPECT_EQ(1, r->currentPage);
  EXPECT_EQ(0x31, r->layoutFlags);
  EXPECT_EQ(1, r->displayMode);
  EXPECT_EQ(2, r->autoScroll);
  EXPECT_EQ(7, r->linkOptions);
  EXPECT_EQ(15, r->borderSides);
  EXPECT_EQ(1, r->tool);
  EXPECT_EQ(3u, r->pageSlots.size());
  EXPECT_TRUE(renderingSetUp());

  // Detach and attach again: fresh, empty slots.
  r->pageSlots[1].selectionRects.push_back({1, 2, 3, 4});
  r->selectionPage = 2;
  EXPECT_EQ(handle(), send(A, msgDetach));
  EXPECT_EQ(nullptr, r->window);
  EXPECT_TRUE(r->pageSlots.empty());
  EXPECT_FALSE(renderingSetUp());  // stopped with the last window
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  EXPECT_EQ(0, r->selectionPage);
  for (const PageSlot& s : r->pageSlots) EXPECT_EQ(0, s.selectionCount());
}

TEST_F(ControlMessagesTest, SecondWindowGetsAnIndependentCopy) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  ASSERT_EQ(1, send(B, msgAttach, 0, handle()));
  DocRecord* a = findDocRecordByWindow(A);
  DocRecord* b = findDocRecordByWindow(B);
  ASSERT_NE(a, b);
  EXPECT_EQ(a, findDocRecordByHandle(doc));
  EXPECT_EQ(1, b->isCopy);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(3u, b->pageSlots.size());

  send(A, msgGoToPage, 2, 144);
  send(B, msgGoToPage, 3, 36);
  send(B, msgViewRotation, 90);
  int32_t mode = 5;
  EXPECT_EQ(144, send(A, msgGetZoom, 0, reinterpret_cast<MessageLParam>(&mode)));
  EXPECT_EQ(0, mode);
  EXPECT_EQ(36, send(B, msgGetZoom));
  EXPECT_EQ(2, a->currentPage);
  EXPECT_EQ(3, b->currentPage);
  EXPECT_EQ(0, a->rotation);
  EXPECT_EQ(90, b->rotation);

  // Closing the second window frees only the copy; rendering stays for A.
  EXPECT_EQ(handle(), send(B, msgDetach));
  EXPECT_EQ(nullptr, findDocRecordByWindow(B));
  EXPECT_EQ(1, controlState().docs.count());
  EXPECT_TRUE(renderingSetUp());
  // A document opened afterwards is found by handle and by window.
  DocHandle other = pdfOpenDocument(plainPdf.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, other);
  ASSERT_EQ(1, send(B, msgAttach, 0, reinterpret_cast<MessageLParam>(other)));
  EXPECT_EQ(findDocRecordByHandle(other), findDocRecordByWindow(B));
  EXPECT_EQ(a, findDocRecordByWindow(A));
  EXPECT_EQ(1, pdfCloseDocument(other));
  EXPECT_EQ(nullptr, findDocRecordByWindow(B));
}

TEST_F(ControlMessagesTest, ClosingTheDocumentDetachesEveryWindow) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  ASSERT_EQ(1, send(B, msgAttach, 0, handle()));
  EXPECT_EQ(1, pdfCloseDocument(doc));
  doc = nullptr;
  EXPECT_EQ(nullptr, findDocRecordByWindow(A));
  EXPECT_EQ(nullptr, findDocRecordByWindow(B));
  // The windows live on without a record.
  setControlLastError(0);
  EXPECT_EQ(0, send(A, msgGoToPage, 1));
  EXPECT_EQ(errNoDocument, getControlLastError());
}

TEST_F(ControlMessagesTest, WithoutARecordEveryMessageFails) {
  struct Case {
    uint32_t msg;
    MessageResult result;
  } cases[] = {{1026, 0},  {1028, 0},  {1029, 0},  {1030, 0},  {1031, 0},  {1032, 0},  {1033, -1}, {1034, 0},
               {1035, -1}, {1036, -1}, {1037, -1}, {1038, -1}, {1039, -1}, {1040, -1}, {1041, -1}, {1042, -1},
               {1043, -1}, {1044, 0},  {1045, 0},  {1046, 0},  {1047, -1}, {1048, 0},  {1049, -1}, {1050, -1},
               {1051, -1}, {1052, 0},  {1053, -1}, {1054, -1}, {1055, 0},  {1056, -1}, {1057, 0}};
  for (const Case& c : cases) {
    setControlLastError(0);
    EXPECT_EQ(c.result, send(A, c.msg, 1, 1)) << c.msg;
    EXPECT_EQ(errNoDocument, getControlLastError()) << c.msg;
  }
  // A late "find finished" is ignored; colours need no record.
  setControlLastError(0);
  EXPECT_EQ(0, send(A, msgFindFinished, 1, 1));
  EXPECT_EQ(0u, getControlLastError());
  EXPECT_TRUE(isControlMessage(1281) && isControlMessage(1025) && !isControlMessage(1058));
}

TEST_F(ControlMessagesTest, ColoursAndAskOrSetMessages) {
  uint32_t frame = controlState().colors[colorPageFrame - 1];
  EXPECT_EQ(frame, setControlColor(colorPageFrame, 0x123456));
  EXPECT_EQ(0x123456u, send(A, msgSetColor, 3, 0x654321));
  EXPECT_EQ(0u, (uint32_t)send(A, msgSetColor, 7, 0x111111));  // nothing changes
  EXPECT_EQ(0x654321u, controlState().colors[2]);
  setControlColor(colorPageFrame, frame);

  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  controlState().fullScreenParent = nullptr;
  // 1044, 1045, 1046: 0 only asks.
  EXPECT_EQ(1, send(A, msgTool, 0));
  EXPECT_EQ(1, send(A, msgTool, 3));
  EXPECT_EQ(3, send(A, msgTool, 0));
  EXPECT_EQ(0x31, send(A, msgLayoutFlags, 0));
  EXPECT_EQ(0x31, send(A, msgLayoutFlags, 0x15));
  EXPECT_EQ(0x15, send(A, msgLayoutFlags));
  EXPECT_EQ(1, send(A, msgDisplayMode, 0));
  EXPECT_EQ(nullptr, controlState().fullScreenParent);
  EXPECT_EQ(1, send(A, msgDisplayMode, 2));
  EXPECT_EQ(&parentA, controlState().fullScreenParent);
  EXPECT_EQ(2, send(A, msgDisplayMode, 0));
  // 1057 asks with -1 and sets with anything else, 0 included.
  EXPECT_EQ(7, send(A, msgLinkOptions, (MessageWParam)-1));
  EXPECT_EQ(7, send(A, msgLinkOptions, 0));
  EXPECT_EQ(0, send(A, msgLinkOptions, (MessageWParam)-1));
  EXPECT_EQ(15, send(A, msgBorderSides, 5));
  EXPECT_EQ(5, send(A, msgBorderSides, 0));
  controlState().fullScreenParent = nullptr;
}

TEST_F(ControlMessagesTest, PagesZoomAndRotation) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  DocRecord* r = findDocRecordByWindow(A);
  // 1029 clamps: 0 gives 1, beyond the count and -1 the last page.
  struct Go {
    MessageWParam page;
    int32_t expected;
  } gos[] = {{2, 2}, {0, 1}, {99, 3}, {(MessageWParam)-1, 3}, {1, 1}};
  for (const Go& g : gos) {
    host.notices.clear();
    send(A, msgGoToPage, g.page, 0);
    EXPECT_EQ(g.expected, r->currentPage);
    ASSERT_EQ(1u, host.notices.size());
    EXPECT_EQ(notifyPage, host.notices[0].code);
    EXPECT_EQ(g.expected, host.notices[0].value);
  }
  // Zoom argument: explicit, actual size, fit modes, keep.
  send(A, msgGoToPage, 1, 100);
  EXPECT_EQ(100.0f, r->zoom);
  send(A, msgGoToPage, 1, 0);
  EXPECT_EQ(100.0f, r->zoom);
  send(A, msgGoToPage, 1, -9);
  EXPECT_EQ(100.0f, r->zoom);
  send(A, msgGoToPage, 1, -1);
  EXPECT_EQ(72.0f, r->zoom);
  EXPECT_EQ(-1, r->zoomMode);
  send(A, msgGoToPage, 2, -2);  // fit width: page 2's crop box is 200 points wide
  EXPECT_EQ(-2, r->zoomMode);
  EXPECT_NEAR((600 - 2 * layoutMargin) * 72.0 / 200, r->zoom, 0.01);
  // A zoom the caller sets is taken as it is, beyond the interactive
  // limits of 4.5 and 1152 too.
  for (int32_t zoom : {2000, 3, 1, 100000}) {
    send(A, msgGoToPage, 1, zoom);
    EXPECT_EQ((float)zoom, r->zoom);
    EXPECT_EQ(0, r->zoomMode);
  }

  // The handle's page size follows the view's zoom.
  send(A, msgGoToPage, 2, 144);
  int w = 0, h = 0;
  ASSERT_NE(0, pdfGetPageSize(doc, 2, &w, &h));
  EXPECT_EQ(400, w);
  EXPECT_EQ(320, h);
  send(A, msgGoToPage, 1, 0);

  // Next / previous page numbers change nothing else.
  EXPECT_EQ(2, send(A, msgNextPage, 1));
  EXPECT_EQ(3, send(A, msgNextPage, 3));
  EXPECT_EQ(1, send(A, msgNextPage, 0));
  EXPECT_EQ(1, send(A, msgPreviousPage, 1));
  EXPECT_EQ(1, send(A, msgPreviousPage, (MessageWParam)-7));
  send(A, msgLayoutFlags, layoutTwoUp);
  send(A, msgGoToPage, 1, 36);  // two-up without a horizontal bar steps by a pair
  EXPECT_EQ(3, send(A, msgNextPage, 1));
  EXPECT_EQ(1, send(A, msgPreviousPage, 3));
  EXPECT_EQ(1, r->currentPage);
  send(A, msgGoToPage, 1, 1152);  // with one, page by page
  EXPECT_EQ(1, r->hScrollShown);
  EXPECT_EQ(2, send(A, msgNextPage, 1));
  send(A, msgLayoutFlags, layoutSinglePage);
  send(A, msgGoToPage, 1, 72);

  // Rotation: only right angles; -1 asks.
  EXPECT_EQ(0, send(A, msgViewRotation, 180));
  EXPECT_EQ(180, send(A, msgViewRotation, (MessageWParam)-1));
  setControlLastError(0);
  EXPECT_EQ(-1, send(A, msgViewRotation, 45));
  EXPECT_EQ(errInvalidParameter, getControlLastError());
  EXPECT_EQ(180, r->rotation);
  EXPECT_EQ(90, send(A, msgPageRotation, 1, -1));
  EXPECT_EQ(90, send(A, msgPageRotation, 1, 0));
  EXPECT_EQ(0, send(A, msgPageRotation, 1, -1));
  EXPECT_EQ(270, send(A, msgPageRotation, 99, -1));  // page limited to 3
}

TEST_F(ControlMessagesTest, DegenerateArgumentsAreRefused) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  DocRecord* r = findDocRecordByWindow(A);
  send(A, msgGoToPage, 2, 72);
  ControlRect rects[] = {{10, 10, 10, 50}, {10, 10, 50, 10}, {50, 50, 10, 10}, {0, 0, 0, 0}};
  for (const ControlRect& rc : rects) {
    setControlLastError(0);
    EXPECT_EQ(-1, send(A, msgZoomToRect, 2, reinterpret_cast<MessageLParam>(&rc)));
    EXPECT_EQ(errInvalidParameter, getControlLastError());
    EXPECT_EQ(72.0f, r->zoom);
  }
  ControlRect tiny{0, 0, 1, 1};  // a one-pixel rectangle: factor min(600, 800), beyond 1152
  EXPECT_EQ(0, send(A, msgZoomToRect, 2, reinterpret_cast<MessageLParam>(&tiny)));
  EXPECT_EQ(72.0f * 600, r->zoom);
  ControlRect half{0, 0, 100, 80};  // factor min(600 / 100, 800 / 80)
  send(A, msgGoToPage, 2, 72);
  EXPECT_EQ(0, send(A, msgZoomToRect, 2, reinterpret_cast<MessageLParam>(&half)));
  EXPECT_NEAR(72.0 * 6, r->zoom, 0.01);
  host.width = 0;  // a minimised window
  setControlLastError(0);
  EXPECT_EQ(-1, send(A, msgZoomToRect, 2, reinterpret_cast<MessageLParam>(&half)));
  host.width = 600;

  struct Case {
    uint32_t msg;
    MessageWParam wp;
    bool pointer;
    MessageResult result;
    uint32_t error;
  } cases[] = {
      {msgPageToClient, 1, false, -1, errInvalidParameter}, {msgPageToClient, 0, true, -1, errBadPage},
      {msgPageToClient, 4, true, -1, errBadPage},           {msgClientToPage, 1, false, -1, errInvalidParameter},
      {msgVisiblePart, 9, true, -1, errBadPage},            {msgVisiblePart, 1, false, -1, errInvalidParameter},
      {msgZoomToRect, 0, true, -1, errBadPage},             {msgZoomToRect, 1, false, -1, errInvalidParameter},
      {msgSelectRect, 5, true, -1, errBadPage},             {msgSelectionBounds, 0, false, 0, errInvalidParameter},
      {msgSelectedText, 0, true, 0, errInvalidParameter},   {msgSelectedText, 8, false, 0, errInvalidParameter},
      {msgLinkAction, 0, false, -1, errInvalidParameter},   {msgLinkTargetPage, 0, false, -1, errInvalidParameter},
      {msgFind, (MessageWParam)-3, false, -1, errInvalidParameter},
      {msgFind, (MessageWParam)-2, false, -1, errInvalidParameter},
      {msgPrint, 0, false, -1, errPrinterSetup},  // this host has no printer
  };
  ControlRect scratch{0, 0, 10, 10};
  for (const Case& c : cases) {
    setControlLastError(0);
    MessageLParam lp = c.pointer ? reinterpret_cast<MessageLParam>(&scratch) : 0;
    EXPECT_EQ(c.result, send(A, c.msg, c.wp, lp)) << c.msg << " " << (intptr_t)c.wp;
    EXPECT_EQ(c.error, getControlLastError()) << c.msg << " " << (intptr_t)c.wp;
  }
}

TEST_F(ControlMessagesTest, PrintNeedsThePermissionFirst) {
  DocHandle restricted =
      pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/xref/restricted-rc4.pdf").c_str(), "user", nullptr);
  ASSERT_NE(nullptr, restricted);
  ASSERT_EQ(1, send(B, msgAttach, 0, reinterpret_cast<MessageLParam>(restricted)));
  setControlLastError(0);
  EXPECT_EQ(-1, send(B, msgPrint, 0, 0));
  EXPECT_EQ(errNoPrintPermission, getControlLastError());
  send(B, msgDetach);
  pdfCloseDocument(restricted);
}

TEST_F(ControlMessagesTest, PointsRoundTripAndVisiblePart) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  send(A, msgGoToPage, 2, 144);  // page 2: crop box (50, 20) - (250, 180): 400 x 320 pixels
  ControlPoint p{0, 160};        // the crop box's top-left corner (page points count from its lower-left)
  ASSERT_EQ(0, send(A, msgPageToClient, 2, reinterpret_cast<MessageLParam>(&p)));
  EXPECT_EQ((600 - 400) / 2, p.x);  // centred both ways
  EXPECT_EQ((800 - 320) / 2, p.y);
  // Back and forth on page 1 (no crop box; turned by 90 degrees).
  send(A, msgGoToPage, 1, 144);
  ControlPoint corner{100, 200};
  ASSERT_EQ(0, send(A, msgPageToClient, 1, reinterpret_cast<MessageLParam>(&corner)));
  ControlPoint back = corner;
  ASSERT_EQ(0, send(A, msgClientToPage, 1, reinterpret_cast<MessageLParam>(&back)));
  EXPECT_NEAR(100, back.x, 1);
  EXPECT_NEAR(200, back.y, 1);
  send(A, msgGoToPage, 2, 144);

  ControlRect vis{};
  EXPECT_EQ(1, send(A, msgVisiblePart, 2, reinterpret_cast<MessageLParam>(&vis)));
  EXPECT_EQ(0, vis.left);
  EXPECT_EQ(0, vis.top);
  EXPECT_EQ(400, vis.right);
  EXPECT_EQ(320, vis.bottom);
  // A page taller than the window, scrolled down: a new zoom for it shows
  // it from its top-left corner.
  send(A, msgGoToPage, 2, 576);  // 1600 x 1280
  DocRecord* r = findDocRecordByWindow(A);
  handleScrollRequest(host, *r, scrollVertical, scrollThumbTrack, 406);
  handleScrollRequest(host, *r, scrollHorizontal, scrollThumbTrack, 306);
  ASSERT_EQ(1, send(A, msgVisiblePart, 2, reinterpret_cast<MessageLParam>(&vis)));
  ASSERT_EQ(400, vis.top);  // row 400 of 1280 at the top
  ASSERT_EQ(300, vis.left);
  for (int32_t zoom : {1152, 720}) {
    SCOPED_TRACE(zoom);
    send(A, msgGoToPage, 2, zoom);
    EXPECT_EQ(1, send(A, msgVisiblePart, 2, reinterpret_cast<MessageLParam>(&vis)));
    EXPECT_EQ(0, vis.top);
    EXPECT_EQ(0, vis.left);
    handleScrollRequest(host, *r, scrollVertical, scrollThumbTrack, 406);
  }
  // Another page asked for shows from its top-left corner.
  send(A, msgGoToPage, 1, 1152);
  send(A, msgGoToPage, 2, 1152);  // 3200 x 2560: only the top-left part shows, beside both bars
  EXPECT_EQ(1, send(A, msgVisiblePart, 2, reinterpret_cast<MessageLParam>(&vis)));
  EXPECT_EQ(600 - FakeViewHost::barSize - layoutMargin, vis.right);
  EXPECT_EQ(800 - FakeViewHost::barSize - layoutMargin, vis.bottom);
  EXPECT_EQ(0, send(A, msgVisiblePart, 3, reinterpret_cast<MessageLParam>(&vis)));
  EXPECT_EQ(0, vis.right);
  EXPECT_EQ(2, send(A, msgLargestVisiblePage));
}

TEST_F(ControlMessagesTest, LinkTargetPagesOfOutlineActions) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  const std::vector<AnnotLinkAction*> actions = outlineActions();
  ASSERT_EQ(3u, actions.size());  // One, One.a, Two
  EXPECT_EQ(1, send(A, msgLinkTargetPage, 0, reinterpret_cast<MessageLParam>(actions[0])));
  EXPECT_EQ(3, send(A, msgLinkTargetPage, 0, reinterpret_cast<MessageLParam>(actions[1])));
  EXPECT_EQ(2, send(A, msgLinkTargetPage, 0, reinterpret_cast<MessageLParam>(actions[2])));
  // Carried out: the view goes to the page and the parent hears it.
  send(A, msgGoToPage, 1, 72);
  host.notices.clear();
  EXPECT_EQ(0, send(A, msgLinkAction, 0, reinterpret_cast<MessageLParam>(actions[1])));
  EXPECT_EQ(3, findDocRecordByWindow(A)->currentPage);
  ASSERT_FALSE(host.notices.empty());
  EXPECT_EQ(notifyPage, host.notices[0].code);
  EXPECT_EQ(3, host.notices[0].value);
}

// A bookmark in Fit Page after a zoom that needed a horizontal bar: the
// bar shows only where the new layout needs it (set while hidden, it would
// come back with the range of the earlier zoom). Page 1 is wider than the
// bookmark's page 2: in continuous layout the bar is needed.
TEST_F(ControlMessagesTest, BookmarkInFitPageLeavesHiddenBarsHidden) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  const std::vector<AnnotLinkAction*> actions = outlineActions();
  ASSERT_EQ(3u, actions.size());
  DocRecord* r = findDocRecordByWindow(A);
  for (uint16_t flags : {0x31, 0x35}) {
    SCOPED_TRACE(flags);
    send(A, msgLayoutFlags, flags);
    send(A, msgGoToPage, 1, 1152);
    ASSERT_TRUE(host.barShown[scrollHorizontal]);
    handleScrollRequest(host, *r, scrollHorizontal, scrollThumbTrack, 200);
    send(A, msgGoToPage, 1, -3);
    ASSERT_FALSE(host.barShown[scrollHorizontal]);
    EXPECT_EQ(0, send(A, msgLinkAction, 0, reinterpret_cast<MessageLParam>(actions[2])));  // Two: page 2
    EXPECT_EQ(2, r->currentPage);
    EXPECT_EQ(flags == 0x35, host.barShown[scrollHorizontal]);
    EXPECT_EQ(flags == 0x35, r->hScrollShown != 0);
  }
}

TEST_F(ControlMessagesTest, FindTextIsSetAndReadBack) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  const uint16_t word[] = {'P', 0xE9, 'g', 'e', 0};
  EXPECT_EQ(0, send(A, msgFind, (MessageWParam)-3, reinterpret_cast<MessageLParam>(word)));
  uint16_t back[128];
  std::fill(std::begin(back), std::end(back), 0xFFFF);
  EXPECT_EQ(0, send(A, msgFind, (MessageWParam)-2, reinterpret_cast<MessageLParam>(back)));
  EXPECT_EQ(0, std::memcmp(word, back, sizeof word));
  // A text of 200 units keeps 127 and its terminator fits the buffer.
  std::vector<uint16_t> longText(200, 'x');
  longText.push_back(0);
  EXPECT_EQ(0, send(A, msgFind, (MessageWParam)-3, reinterpret_cast<MessageLParam>(longText.data())));
  std::fill(std::begin(back), std::end(back), 0xFFFF);
  EXPECT_EQ(0, send(A, msgFind, (MessageWParam)-2, reinterpret_cast<MessageLParam>(back)));
  EXPECT_EQ('x', back[126]);
  EXPECT_EQ(0, back[127]);
  const uint16_t empty[] = {0};
  send(A, msgFind, (MessageWParam)-3, reinterpret_cast<MessageLParam>(empty));
  EXPECT_TRUE(controlState().findText.empty());
}

TEST_F(ControlMessagesTest, StopRequestsHaveTheirOwnFlags) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  DocRecord* r = findDocRecordByWindow(A);
  ControlState& st = controlState();
  st.findStopRequested = false;
  // No search runs: nothing is left behind for the next one.
  EXPECT_EQ(0, send(A, msgFind, (MessageWParam)-4));
  EXPECT_FALSE(st.findStopRequested);
  FindJob* running = new FindJob();  // a search that has not ended
  r->findThread = running;
  EXPECT_EQ(0, send(A, msgFind, (MessageWParam)-4));
  EXPECT_TRUE(st.findStopRequested);
  EXPECT_FALSE(st.printCancelRequested);
  running->done = true;
  // The print check reads its own flag and leaves it for the job to clear.
  EXPECT_EQ(0, printCancelCheck(r));
  st.printCancelRequested = true;
  EXPECT_EQ(1, printCancelCheck(r));
  EXPECT_EQ(1, printCancelCheck(r));
  EXPECT_TRUE(st.findStopRequested);
  st.printCancelRequested = false;
  st.findStopRequested = false;
  // Message 1281 ends the search; the request was served.
  st.findStopRequested = true;
  EXPECT_EQ(0, send(A, msgFindFinished, 1, 0));
  EXPECT_EQ(nullptr, r->findThread);
  EXPECT_FALSE(st.findStopRequested);
}

TEST_F(ControlMessagesTest, AutoScrollStartsAndStops) {
  ASSERT_EQ(1, send(A, msgAttach, 0, handle()));
  EXPECT_EQ(2, send(A, msgAutoScroll, 0));
  EXPECT_EQ(0, send(A, msgAutoScroll, 1, 40));
  EXPECT_EQ(0x83, send(A, msgAutoScroll, 0));
  EXPECT_EQ(40u, host.timers[110]);
  EXPECT_EQ(0, send(A, msgAutoScroll, (MessageWParam)-2));
  EXPECT_EQ(0x82, send(A, msgAutoScroll, 0));
  EXPECT_EQ(0u, host.timers.count(110));
}

}  // namespace
