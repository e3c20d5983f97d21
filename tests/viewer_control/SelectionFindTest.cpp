// Selection messages and the find thread over a fake window system:
// text rectangles, bounds, text into a buffer and onto the clipboard,
// select all with progress, extending by words; searches forwards,
// backwards, with wrap-around, every hit, nothing found, a cancel in the
// middle and a detach while the search runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tests/viewer_control/FakeViewHost.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewFind.h"
#include "viewer/control/ViewSelection.h"

using namespace viewctl;

namespace {

// find.pdf: six pages of 300 x 200 points; "a needle and a needle" on page 2
// at baseline 120, "the last needle" on page 5 at baseline 70.
const std::string findPdf = std::string(PG_TEST_DATA_DIR) + "/control/find.pdf";

int windowF, parentF, progressF;
WindowRef F = &windowF, progressWindow = &progressF;

std::u16string text16(const std::vector<uint8_t>& bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) s.push_back((char16_t)(bytes[i] | (bytes[i + 1] << 8)));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

class SelectionFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    doc = pdfOpenDocument(findPdf.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    host.parents[F] = &parentF;
    ASSERT_EQ(1, send(msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
    r = findDocRecordByWindow(F);
    send(msgGoToPage, 1, 72);
    ControlState& st = controlState();
    st.findNotifyMessage = 0;
    st.findNotifyWindow = nullptr;
    st.findOptions = findDown;
    st.findStopRequested = false;
    host.takeMessages();
  }
  void TearDown() override {
    send(msgDetach);
    pdfCloseDocument(doc);
  }
  MessageResult send(uint32_t msg, MessageWParam wp = 0, MessageLParam lp = 0) {
    return handleControlMessage(host, F, msg, wp, lp);
  }
  void setFindText(const char16_t* t) {
    std::vector<uint16_t> units(t, t + std::char_traits<char16_t>::length(t));
    units.push_back(0);
    send(msgFind, (MessageWParam)-3, reinterpret_cast<MessageLParam>(units.data()));
  }
  // Starts a search by message 1037 and hands its message 1281 to the
  // control once the thread has ended; returns the messages seen.
  std::vector<FakeViewHost::Message> find(int mode, int32_t options) {
    send(msgFind, (MessageWParam)(intptr_t)mode, options);
    FindJob* job = static_cast<FindJob*>(r->findThread);
    if (job) host.waitForFind(*job);
    lastPagesSearched = job ? job->pagesSearched : -1;
    std::vector<FakeViewHost::Message> seen = host.takeMessages();
    for (const auto& m : seen)
      if (m.msg == msgFindFinished) send(msgFindFinished, m.wp, m.lp);
    std::vector<FakeViewHost::Message> after = host.takeMessages();
    seen.insert(seen.end(), after.begin(), after.end());
    return seen;
  }
  ControlRect selection() {
    ControlRect b{};
    send(msgSelectionBounds, 0, reinterpret_cast<MessageLParam>(&b));
    return b;
  }

  FakeViewHost host;
  DocHandle doc = nullptr;
  DocRecord* r = nullptr;
  int lastPagesSearched = 0;
};

TEST_F(SelectionFindTest, SelectedTextInBufferAndOnTheClipboard) {
  send(msgGoToPage, 2, 72);
  ControlRect line{10, 110, 290, 135};  // page user space around "a needle and a needle"
  EXPECT_EQ(0, send(msgHasSelection));
  ASSERT_EQ(0, send(msgSelectRect, 2, reinterpret_cast<MessageLParam>(&line)));
  EXPECT_EQ(1, send(msgHasSelection));
  ControlRect b = selection();
  EXPECT_EQ(2, send(msgSelectionBounds, 0, reinterpret_cast<MessageLParam>(&b)));
  EXPECT_GE(b.left, 15);
  EXPECT_LE(b.left, 25);
  EXPECT_GT(b.right, 120);
  EXPECT_LE(b.top, 118);
  EXPECT_GE(b.bottom, 125);

  const std::u16string want = u"a needle and a needle\r\n";  // a line ends with the default CR LF
  uint16_t buffer[64];
  MessageResult stored = send(msgSelectedText, sizeof buffer, reinterpret_cast<MessageLParam>(buffer));
  EXPECT_EQ((MessageResult)(want.size() + 1) * 2, stored);
  EXPECT_EQ(want, std::u16string(reinterpret_cast<char16_t*>(buffer)));
  // The buffer is cleared, then holds whole characters and always its
  // terminator; one smaller than the terminator is refused.
  struct Small {
    MessageWParam size;
    MessageResult result;
  } smalls[] = {{sizeof buffer, 48}, {5, 4}, {4, 4}, {2, 2}};
  for (const Small& s : smalls) {
    SCOPED_TRACE(s.size);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer);
    std::fill(bytes, bytes + sizeof buffer, 0xAA);
    EXPECT_EQ(s.result, send(msgSelectedText, s.size, reinterpret_cast<MessageLParam>(buffer)));
    EXPECT_EQ(want.substr(0, (size_t)s.result / 2 - 1), std::u16string(reinterpret_cast<char16_t*>(buffer)));
    // After the text: zeros up to the size, the bytes beyond it untouched.
    std::vector<uint8_t> after(bytes + s.result - 2, bytes + sizeof buffer), expected(after.size(), 0xAA);
    std::fill(expected.begin(), expected.begin() + (ptrdiff_t)(s.size - (size_t)s.result + 2), 0);
    EXPECT_EQ(expected, after);
  }
  setControlLastError(0);
  EXPECT_EQ(0, send(msgSelectedText, 1, reinterpret_cast<MessageLParam>(buffer)));
  EXPECT_EQ(errInvalidParameter, getControlLastError());

  // The length copied counts the terminator.
  EXPECT_EQ((MessageResult)(want.size() + 1) * 2, send(msgCopyText));
  EXPECT_TRUE(host.clipboardUnicode);
  EXPECT_EQ(want, text16(host.clipboard));
  EXPECT_EQ(0, host.clipboard.back());
  // A clipboard that cannot be had is a failure.
  host.clipboardWorks = false;
  EXPECT_EQ(-1, send(msgCopyText));
  host.clipboardWorks = true;
  // Bounds that hold no text: the size with the terminator, 2, and an
  // empty text on the clipboard.
  const ControlRect selected = r->selectionBounds;
  const auto area = r->selectionArea;
  r->selectionArea.page = 0;
  r->selectionBounds = ControlRect{0, 190, 5, 200};
  EXPECT_EQ(2, send(msgCopyText));
  EXPECT_EQ((std::vector<uint8_t>{0, 0}), host.clipboard);
  r->selectionBounds = selected;
  r->selectionArea = area;

  // Deselect: nothing to copy, the clipboard stays as it was.
  EXPECT_EQ(1, send(msgSelectAll, 0));
  EXPECT_EQ(0, send(msgHasSelection));
  host.clipboard.clear();
  EXPECT_EQ(0, send(msgCopyText));
  EXPECT_TRUE(host.clipboard.empty());
  b = selection();
  EXPECT_EQ(0, send(msgSelectionBounds, 0, reinterpret_cast<MessageLParam>(&b)));
  EXPECT_EQ(INT32_MAX, b.left);
  EXPECT_EQ(INT32_MAX, b.top);
  EXPECT_EQ(0, b.right);
  EXPECT_EQ(0, b.bottom);
  EXPECT_EQ(0, send(msgSelectedText, sizeof buffer, reinterpret_cast<MessageLParam>(buffer)));
}

TEST_F(SelectionFindTest, SelectAllCopiesEveryPageWithProgress) {
  EXPECT_EQ(1, send(msgSelectAll, 1));
  EXPECT_EQ(-1, r->selectionPage);
  MessageResult n = send(msgCopyText, 1026, reinterpret_cast<MessageLParam>(progressWindow));
  std::u16string all = text16(host.clipboard);
  EXPECT_EQ((MessageResult)all.size() * 2, n);
  size_t at = 0;
  for (int page = 1; page <= 6; ++page) {
    std::u16string head = u"Page " + std::u16string(1, (char16_t)('0' + page)) + u" of six";
    size_t found = all.find(head, at);
    ASSERT_NE(std::u16string::npos, found) << page;
    at = found;
  }
  EXPECT_NE(std::u16string::npos, all.find(u"the last needle"));
  std::vector<FakeViewHost::Message> m = host.takeMessages();
  ASSERT_EQ(7u, m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(progressWindow, m[i].target);
    EXPECT_EQ(1026u, m[i].msg);
    EXPECT_EQ(i < 6 ? i + 1 : 0u, m[i].wp);
    EXPECT_EQ(0, m[i].lp);
    EXPECT_FALSE(m[i].posted);
  }
}

TEST_F(SelectionFindTest, ExtendingBySelectsTheNeighbouringWords) {
  send(msgGoToPage, 2, 72);
  // The first "needle" alone, then two words after it: one line, one rectangle.
  ControlRect word{32, 112, 60, 126};
  ASSERT_EQ(0, send(msgSelectRect, 2, reinterpret_cast<MessageLParam>(&word)));
  ASSERT_EQ(1, send(msgHasSelection));
  ControlRect before = r->pageSlots[1].selectionRects.at(0);
  EXPECT_EQ(1, send(msgExtendSelection, 2, 2));
  ControlRect after = r->pageSlots[1].selectionRects.at(0);
  EXPECT_LE(after.left, before.left);
  EXPECT_GT(after.right, before.right + 20);
  // And the word before it ("a") at the start.
  EXPECT_EQ(1, send(msgExtendSelection, 1, 1));
  EXPECT_LT(r->pageSlots[1].selectionRects.at(0).left, after.left);
  // No selection: nothing to extend.
  send(msgSelectAll, 0);
  EXPECT_EQ(0, send(msgExtendSelection, 3, 2));
}

TEST_F(SelectionFindTest, FindNextGoesThroughThePagesAndWrapsAround) {
  setFindText(u"needle");
  struct Step {
    int32_t page;
    bool rightOfLast;  // on the same page, further right
  } steps[] = {{2, false}, {2, true}, {5, false}, {2, false}};
  ControlRect last{};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    host.topLevelEnabled = true;
    std::vector<FakeViewHost::Message> m = find(-1, 0);
    EXPECT_TRUE(host.topLevelEnabled);
    EXPECT_EQ(s.page, r->selectionPage);
    EXPECT_EQ(s.page, r->currentPage);
    ASSERT_EQ(1u, r->pageSlots[(size_t)s.page - 1].selectionRects.size());
    ControlRect hit = r->pageSlots[(size_t)s.page - 1].selectionRects[0];
    if (s.rightOfLast) {
      EXPECT_GT(hit.left, last.right);
    }
    last = hit;
    // Progress goes to the top-level window with 1025; the last one says
    // where the hit is.
    ASSERT_FALSE(m.empty());
    const FakeViewHost::Message& end = m.back();
    EXPECT_EQ(&parentF, end.target);
    EXPECT_EQ(1025u, end.msg);
    EXPECT_EQ((uintptr_t)s.page, end.wp);
    EXPECT_EQ(0, end.lp);
    EXPECT_TRUE(end.posted);
    EXPECT_FALSE(host.highlights.empty());
  }
  // The hit's bounds are its middle line.
  ControlRect b = r->selectionBounds;
  EXPECT_EQ(b.top, b.bottom);
  EXPECT_GT(b.top, 110);
  EXPECT_LT(b.top, 130);

  // Upwards without a selection from page 1: the search starts on the last page.
  send(msgSelectAll, 0);
  send(msgGoToPage, 1, 72);
  find(-1, 0x100);  // options without the down bit
  EXPECT_EQ(5, r->selectionPage);
  EXPECT_EQ(2, lastPagesSearched);  // pages 6 and 5
}

TEST_F(SelectionFindTest, NothingFoundAndEveryHit) {
  setFindText(u"zebra");
  host.topLevelEnabled = true;
  std::vector<FakeViewHost::Message> m = find(-1, findDown);
  EXPECT_EQ(6, lastPagesSearched);
  EXPECT_EQ(0, r->selectionPage);
  EXPECT_TRUE(host.topLevelEnabled);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(0u, m.back().wp);
  EXPECT_EQ(0, m.back().lp);

  // Every hit: one message per hit with the page and the hit's place, then
  // the top-level window is usable again and the every-hit bit is gone.
  setFindText(u"needle");
  m = find(-5, findDown);
  std::vector<int> pages;
  for (const auto& x : m)
    if (x.msg == 1025 && x.lp != 1 && x.wp & 0xFFFF0000u) {
      pages.push_back((int)(x.wp & 0xFFFF));
      EXPECT_FALSE(x.posted);
      int width = (int)(x.wp >> 16), left = (int)(x.lp & 0xFFFF), middle = (int)((uint32_t)x.lp >> 16);
      EXPECT_GT(width, 20);
      EXPECT_LT(width, 60);
      EXPECT_GT(left, 20);
      EXPECT_GT(middle, 70);  // below baseline 120 of a 200-point page, and above the bottom
      EXPECT_LT(middle, 140);
    }
  EXPECT_EQ((std::vector<int>{2, 2, 5}), pages);
  EXPECT_TRUE(host.topLevelEnabled);
  EXPECT_EQ(0, controlState().findOptions & findEveryHit);
  EXPECT_EQ(0, r->selectionPage);
  // An empty find text starts nothing.
  setFindText(u"");
  send(msgFind, (MessageWParam)-1, 0);
  EXPECT_EQ(nullptr, r->findThread);
  EXPECT_TRUE(host.topLevelEnabled);
}

// A host whose progress messages stand for slow pages: the first one asks
// the search to stop (a Cancel in the middle), or waits until someone else
// asks for it (a detach while the search runs).
struct SlowHost : FakeViewHost {
  bool cancelAtFirst = false;
  std::atomic<int> progressSeen{0};
  intptr_t sendMessage(WindowRef t, uint32_t msg, uintptr_t wp, intptr_t lp) override {
    FakeViewHost::sendMessage(t, msg, wp, lp);
    if (msg != 1025 || lp != 1) return 0;
    if (progressSeen++ == 0 && cancelAtFirst) controlState().findStopRequested = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cancelAtFirst && !controlState().findStopRequested.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
};

TEST_F(SelectionFindTest, CancelInTheMiddleAndDetachWhileSearching) {
  SlowHost slow;
  slow.parents[F] = &parentF;
  slow.cancelAtFirst = true;
  setFindText(u"zebra");
  handleControlMessage(slow, F, msgFind, (MessageWParam)-1, findDown);
  FindJob* job = static_cast<FindJob*>(r->findThread);
  ASSERT_NE(nullptr, job);
  slow.waitForFind(*job);
  EXPECT_EQ(1, job->pagesSearched);
  std::vector<FakeViewHost::Message> m = slow.takeMessages();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(msgFindFinished, m.back().msg);
  EXPECT_EQ(1u, m.back().wp);  // cancelled
  EXPECT_EQ(0, m.back().lp);
  handleControlMessage(slow, F, msgFindFinished, 1, 0);
  EXPECT_EQ(nullptr, r->findThread);
  EXPECT_FALSE(controlState().findStopRequested);
  EXPECT_TRUE(slow.topLevelEnabled);

  // Detach while the thread waits inside its first page: it is stopped and
  // waited for, the caller hears (current page, 0), and its late message
  // 1281 finds no record.
  slow.cancelAtFirst = false;
  send(msgGoToPage, 3, 72);
  handleControlMessage(slow, F, msgFind, (MessageWParam)-1, findDown);
  ASSERT_NE(nullptr, r->findThread);
  while (slow.progressSeen.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(doc, reinterpret_cast<DocHandle>(handleControlMessage(slow, F, msgDetach, 0, 1)));
  m = slow.takeMessages();
  bool heard = false;
  for (const auto& x : m)
    if (x.msg == 1025 && x.posted && x.lp == 0) heard = x.wp == 3;
  EXPECT_TRUE(heard);
  EXPECT_EQ(0, handleControlMessage(slow, F, msgFindFinished, 1, 0));
  EXPECT_FALSE(controlState().findStopRequested);
  EXPECT_TRUE(slow.topLevelEnabled);
}

TEST_F(SelectionFindTest, ShowingTheSelectionBringsItIntoView) {
  setFindText(u"needle");
  find(-1, findDown);
  ASSERT_EQ(2, r->selectionPage);
  // Elsewhere and zoomed in: showing it goes back to its page and scrolls
  // the hit to the window's top-left corner, highlighted.
  host.height = 300;
  send(msgGoToPage, 4, 288);  // 1200 x 800 pixels: both bars, room to scroll either way
  ASSERT_TRUE(r->hScrollShown);
  size_t drawn = host.highlights.size();
  EXPECT_EQ(0, send(msgShowSelection, 0));
  EXPECT_EQ(2, r->currentPage);
  EXPECT_GT(host.highlights.size(), drawn);
  std::vector<ControlRect> shown = selectionClientRects(host, *r, 2);
  ASSERT_EQ(1u, shown.size());
  EXPECT_NEAR(0, shown[0].left, 1);
  EXPECT_NEAR(0, shown[0].top, 1);
  // No selection: nothing moves.
  send(msgSelectAll, 0);
  int32_t pos = host.bars[scrollVertical].pos;
  EXPECT_EQ(0, send(msgShowSelection, 0));
  EXPECT_EQ(pos, host.bars[scrollVertical].pos);
}

TEST_F(SelectionFindTest, EightBitTextWithUnicodeOutputOff) {
  theEngineSettings->setTextUnicode(0);
  struct Restore {
    ~Restore() { theEngineSettings->setTextUnicode(1); }
  } restore;
  send(msgGoToPage, 2, 72);
  ControlRect line{10, 110, 290, 135};
  ASSERT_EQ(0, send(msgSelectRect, 2, reinterpret_cast<MessageLParam>(&line)));
  const std::string want = "a needle and a needle\r\n";
  char buffer[64];
  EXPECT_EQ((MessageResult)want.size() + 1, send(msgSelectedText, sizeof buffer, reinterpret_cast<MessageLParam>(buffer)));
  EXPECT_EQ(want, std::string(buffer));
  // One byte of room holds only the terminator.
  buffer[0] = 'x';
  EXPECT_EQ(1, send(msgSelectedText, 1, reinterpret_cast<MessageLParam>(buffer)));
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ((MessageResult)want.size() + 1, send(msgCopyText));
  EXPECT_FALSE(host.clipboardUnicode);
  ASSERT_EQ(want.size() + 1, host.clipboard.size());
  EXPECT_EQ(want, std::string(host.clipboard.begin(), host.clipboard.end() - 1));
  // A selection whose bounds hold no text: the size with the terminator,
  // 1, and the clipboard left alone.
  ControlRect corner{0, 190, 5, 200};
  r->selectionArea.page = 0;
  r->selectionBounds = corner;
  host.clipboard.assign({'x', 0});
  EXPECT_EQ(1, send(msgCopyText));
  EXPECT_EQ((std::vector<uint8_t>{'x', 0}), host.clipboard);
}

TEST(SelectionPermissionTest, CopyingNeedsThePermission) {
  if (!theEngineSettings) loadEngineSettings(nullptr);
  FakeViewHost host;
  int window = 0;
  WindowRef w = &window;
  const std::string path = std::string(PG_TEST_DATA_DIR) + "/xref/restricted-rc4.pdf";
  struct Case {
    uint32_t msg;
    MessageWParam wp;
    MessageResult refused;
  } cases[] = {{msgHasSelection, 0, -1}, {msgSelectAll, 1, 0}, {msgCopyText, 0, -1}};
  // The user password keeps the document's restrictions; the owner's lifts them.
  for (bool owner : {false, true}) {
    SCOPED_TRACE(owner);
    DocHandle d = pdfOpenDocument(path.c_str(), owner ? nullptr : "user", owner ? "owner" : nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(1, handleControlMessage(host, w, msgAttach, 0, reinterpret_cast<MessageLParam>(d)));
    for (const Case& c : cases) {
      setControlLastError(0);
      MessageResult res = handleControlMessage(host, w, c.msg, c.wp, 0);
      if (owner) {
        EXPECT_NE(c.refused, res) << c.msg;
        EXPECT_EQ(0u, getControlLastError()) << c.msg;
      } else {
        EXPECT_EQ(c.refused, res) << c.msg;
        EXPECT_EQ(errNoCopyPermission, getControlLastError()) << c.msg;
      }
    }
    handleControlMessage(host, w, msgDetach, 0, 0);
    pdfCloseDocument(d);
  }
}

}  // namespace
