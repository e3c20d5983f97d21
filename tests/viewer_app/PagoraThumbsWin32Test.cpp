// The page thumbnails of a long document in Pagora.exe: the grid scrolled
// through every page with the system's keys, the viewer's memory read
// before, during and after. The thumbnails are held in the viewer's own
// memory with a bound in bytes, so the process's private bytes show what
// they keep. The document is written here at test time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "PagoraDriver.h"
#include "tests/support/PdfTextWriter.h"

using namespace pagoratest;

namespace {

// Bound of the thumbnail window's kept bitmaps (its kBitmapBytes).
constexpr size_t thumbsCap = size_t(24) << 20;

// A stream object: its other entries, then /Length and the data.
std::string thumbsStream(const std::string& entries, const std::string& data) {
  return "<< " + entries + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A PDF file of `pages` pages of 200 x 260 points with the same page
// entries; `shared` are objects 3 on (what the pages draw).
std::string thumbsPagesPdf(int pages, const std::vector<std::string>& shared, const std::string& entries) {
  PdfTextWriter pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + shared.size() + (size_t)i) + " 0 R ";
  pdf.add("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  for (const std::string& o : shared) pdf.add(o);
  for (int i = 0; i < pages; ++i) pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 260] " + entries + " >>");
  return pdf.finish();
}

// `pages` pages sharing one content stream: a grey bar and a blue square.
std::string thumbsMakePdf(int pages) {
  return thumbsPagesPdf(pages, {thumbsStream("", "0.4 g 20 20 40 220 re f 0 0 1 rg 140 200 40 40 re f")},
                        "/Contents 3 0 R");
}

// `pages` pages that are slow to draw at any size: a form of 1,000 small
// squares drawn 10 times a page (10,000 fills).
std::string thumbsMakeSlowPdf(int pages) {
  std::string squares, draw;
  for (int i = 0; i < 1000; ++i)
    squares += std::to_string(i % 40 * 5) + " " + std::to_string(i / 40 * 5) + " 3 3 re ";
  squares += "f";
  for (int i = 0; i < 10; ++i)
    draw += "q 1 0 0 1 " + std::to_string(i % 10) + " " + std::to_string(i / 10) + " cm /A Do Q ";
  return thumbsPagesPdf(pages,
                        {thumbsStream("/Type /XObject /Subtype /Form /BBox [0 0 200 260] ", squares),
                         thumbsStream("", draw), "<< /XObject << /A 3 0 R >> >>"},
                        "/Contents 4 0 R /Resources 5 0 R");
}

double thumbsMiB(size_t bytes) { return double(bytes) / 1048576.0; }

// The viewer started, its first page shown, and its pages pane found.
void thumbsOpened(Pagora& app, HWND* frame, HWND* pane, HWND* grid) {
  ASSERT_TRUE(app.started()) << app.startError();
  ASSERT_NE(nullptr, openedView(app, frame));
  ASSERT_TRUE(findThumbnailGrid(*frame, pane, grid));
}

// The thumbnail window's client area as the screen shows it.
std::vector<uint32_t> thumbsScreen(HWND grid) {
  RECT c;
  GetClientRect(grid, &c);
  MapWindowPoints(grid, nullptr, reinterpret_cast<POINT*>(&c), 2);
  return screenPixels(c);
}

// No cell shows the grey of a thumbnail still to come.
bool thumbsWhole(const std::vector<uint32_t>& px) {
  uint32_t waiting = GetSysColor(COLOR_BTNFACE);
  waiting = ((waiting & 0xFF) << 16) | (waiting & 0xFF00) | ((waiting >> 16) & 0xFF);
  return !px.empty() && std::count(px.begin(), px.end(), waiting) == 0;
}

// Whether the window answers a message, waiting as long as a loaded machine
// may need (a window that hangs does not).
bool thumbsAnswers(HWND w) {
  DWORD_PTR r = 0;
  return SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &r) != 0;
}

// A long document scrolled through the thumbnail grid a screen at a time
// (the scroll bar's page down, the grid focused), each screen drawn whole
// before the next. The viewer's memory grows by at most the bound
// plus a margin; closing the pane and then the document gives it back.
// The test run takes 240 pages in the largest cells (227 KB a thumbnail:
// 53 MB if every page kept its own, 24 MB kept); PG_VIEWER_THUMB_PAGES=2000
// scrolls two thousand pages in the first cells (31 KB a thumbnail: 63 MB
// against 24).
TEST(PagoraThumbsTest, LongDocumentThumbnailsStayUnderTheirBound) {
  int pages = 240;
  bool large = true;
  if (const char* n = std::getenv("PG_VIEWER_THUMB_PAGES"))
    if (std::atoi(n) > 0) pages = std::atoi(n), large = false;
  std::string pdf = writeTempFile("pgthumbs", "long.pdf", thumbsMakePdf(pages));
  ASSERT_FALSE(pdf.empty());
  Pagora app = freshStart(pdf);
  HWND frame = nullptr, pane = nullptr, grid = nullptr;
  ASSERT_NO_FATAL_FAILURE(thumbsOpened(app, &frame, &pane, &grid));
  HANDLE process = app.process();
  ASSERT_TRUE(showThumbnailGrid(frame, grid));
  int cellH = 120;
  if (large)
    for (int i = 0; i < 4; ++i) {
      SendMessageA(pane, WM_COMMAND, 32836, 0);  // Enlarge: 125, 156, 195, 243
      cellH = int(cellH * 1.25);
    }
  // The splitter widens the panes (as in a user's drag) so that a screen
  // shows three columns of the largest cells: fewer screens to go through.
  {
    HWND group = GetParent(pane);
    RECT gr, wr;
    GetClientRect(group, &gr);
    GetWindowRect(grid, &wr);
    POINT from = screenPoint(group, gr.right - 2, gr.bottom / 2);
    dragFromTo(from, POINT{from.x + 780 - (wr.right - wr.left), from.y});
    EXPECT_TRUE(waitFor([&] {
      GetWindowRect(grid, &wr);
      return wr.right - wr.left == 780;
    }));
  }
  // Meanwhile the window answers; messages it leaves unanswered are counted.
  int unanswered = 0;
  auto screen = [&] {
    unanswered += !thumbsAnswers(grid);
    return thumbsScreen(grid);
  };
  auto whole = thumbsWhole;
  auto drawn = [&] { return whole(screen()); };
  ASSERT_TRUE(waitFor(drawn, hangLimit));
  size_t before = processMemory(process);
  ASSERT_GT(before, 0u);

  // Screens a screen at a time from where the grid stands, as a click in
  // the scroll bar below its box scrolls, each painted and drawn whole
  // before the next, at most `count`; the end is where a screen no longer
  // changes. The grid keeps the focus that a user's click gives it (else
  // it would follow the view's page back to the top): a click right of the
  // cells. The most memory seen goes to `most`.
  RECT cr;
  GetClientRect(grid, &cr);
  int undrawn = 0;
  int refocused = 0;
  auto focusGrid = [&] {
    clickAt(screenPoint(grid, cr.right - 2, 2));
    EXPECT_TRUE(waitFor([&] { return focusOf(grid, grid, 0) == grid; }));
  };
  // `nearEnd`: from this screen on, a screen that does not change within
  // 3 s is the end (one that changes later on a loaded machine still
  // leaves as many screens as the checks below want); before it, every
  // screen changes.
  auto scrollScreens = [&](int count, int nearEnd, size_t* most) {
    focusGrid();
    int screens = 0;
    std::vector<uint32_t> last = screen();
    for (int i = 0; i < count; ++i) {
      // Under load Wine may deliver the frame's activation late, which
      // gives the view the focus; the grid then follows the view back to
      // the top. The grid is focused again and goes on from where it is.
      if (focusOf(grid, grid, 0) != grid) {
        ++refocused;
        focusGrid();
      }
      SendMessageA(grid, WM_VSCROLL, SB_PAGEDOWN, 0);
      UpdateWindow(grid);
      // The screen shows the window's paint a little later.
      std::vector<uint32_t> now;
      if (!waitFor([&] { return (now = screen()) != last; }, i < nearEnd ? hangLimit : 3000)) break;
      if (!waitFor([&] { return whole(now = screen()); }, hangLimit)) ++undrawn;
      *most = std::max(*most, processMemory(process));
      last.swap(now);
      ++screens;
    }
    return screens;
  };

  // Every page goes by: as many screens as the grid is high.
  int columns = std::max<LONG>(1, cr.right / (large ? 243 : 100));
  int expected = (pages + columns - 1) / columns * cellH / std::max<LONG>(1, cr.bottom);  // screens past the first
  DWORD t0 = GetTickCount();
  size_t most = before;
  int screens = scrollScreens(3 * expected + 10, expected - 1, &most);
  DWORD took = GetTickCount() - t0;
  // The end was reached (a screen stopped changing), after at least the
  // grid's height; only a focus taken away makes more.
  EXPECT_LT(screens, 3 * expected + 10);
  EXPECT_GE(screens, expected - 1);
  EXPECT_TRUE(refocused || screens <= expected + 1) << screens << " screens, " << expected << " expected";
  saveShot(frame, "thumbs-long-end");

  // Closing the pane frees its thumbnails.
  SendMessageA(frame, WM_COMMAND, ID_VIEW_PAGES, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(grid); }));
  size_t paneClosed = 0;
  EXPECT_TRUE(waitFor([&] { return (paneClosed = processMemory(process)) < before + (size_t(2) << 20); }));
  // Shown again it renders what it shows; a quarter of the grid scrolled
  // through from the top fills it again; closing the document frees it all.
  SendMessageA(frame, WM_COMMAND, ID_VIEW_PAGES, 0);
  EXPECT_TRUE(waitFor([&] { return IsWindowVisible(grid) != 0; }));
  EXPECT_TRUE(waitFor(drawn, hangLimit));
  size_t refilled = 0;
  SendMessageA(grid, WM_VSCROLL, SB_TOP, 0);
  scrollScreens(expected / 4, expected, &refilled);
  SendMessageA(frame, WM_COMMAND, ID_FILE_CLOSE, 0);
  EXPECT_EQ(0u, documentWindows(frame).size());
  size_t closed = 0;
  EXPECT_TRUE(waitFor([&] { return (closed = processMemory(process)) < before + (size_t(1) << 20); }));
  std::printf("%d pages, cells %s, %d screens (%d refocused) in %lu ms: memory %.1f MiB, at most %.1f MiB "
              "(+%.1f), pane closed %.1f MiB; shown again and a quarter scrolled %.1f MiB, document closed %.1f MiB\n",
              pages, large ? "243 x 291" : "100 x 120", screens, refocused, (unsigned long)took,
              thumbsMiB(before), thumbsMiB(most), thumbsMiB(most - before), thumbsMiB(paneClosed),
              thumbsMiB(refilled), thumbsMiB(closed));
  EXPECT_EQ(0, undrawn);
  // The kept thumbnails plus a margin for the engine's and the system's own
  // growth over the pages.
  EXPECT_LT(most, before + thumbsCap + (size_t(8) << 20));
  // Refilled, so that the document's close had thumbnails to free.
  EXPECT_GT(refilled, before + (size_t(6) << 20));
  // A window that stopped answering while the grid filled.
  EXPECT_EQ(0, unanswered);
  EXPECT_EQ(0, app.closeAndWait());
  DeleteFileA(pdf.c_str());
}

// Pages slow to draw fill the grid (30 cells on the screen at once, each
// about 80 ms under Wine) while the window keeps answering: thumbnails are
// rendered a few at a time in posted messages, not all in one paint (which
// answered a message before the paint and the next one only when the whole
// grid was drawn). Shown by a state: while the grid fills the screen shows
// some thumbnails drawn and some still to come.
TEST(PagoraThumbsTest, WindowAnswersWhileSlowThumbnailsFill) {
  std::string pdf = writeTempFile("pgthumbs", "slow.pdf", thumbsMakeSlowPdf(30));
  ASSERT_FALSE(pdf.empty());
  Pagora app = freshStart(pdf);
  HWND frame = nullptr, pane = nullptr, grid = nullptr;
  ASSERT_NO_FATAL_FAILURE(thumbsOpened(app, &frame, &pane, &grid));
  // Reduced four times (40 x 48 cells) before the grid shows: every page on
  // one screen of the narrow pane.
  for (int i = 0; i < 4; ++i) SendMessageA(pane, WM_COMMAND, 32835, 0);
  ASSERT_TRUE(showThumbnailGrid(frame, grid));
  // Filled: no cell waits and the thumbnails' grey shows. Cells wait in the
  // face colour. The screen shows the thumbnails as they are drawn: fewer
  // cells waiting than seen before, yet some still to come, means the grid
  // fills on screen while the window answers between thumbnails.
  uint32_t face = GetSysColor(COLOR_BTNFACE);
  face = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  size_t mostWaiting = 0;
  int unanswered = 0;
  bool answeredWhileFilling = false;
  bool filled = waitFor(
      [&] {
        if (!thumbsAnswers(grid)) return ++unanswered, false;
        std::vector<uint32_t> px = thumbsScreen(grid);
        size_t inked = 0;
        for (uint32_t p : px) inked += !light(p);
        if (thumbsWhole(px) && inked > 30 * 300) return true;
        size_t waiting = (size_t)std::count(px.begin(), px.end(), face);
        answeredWhileFilling = answeredWhileFilling || (waiting > 0 && waiting < mostWaiting);
        mostWaiting = std::max(mostWaiting, waiting);
        return false;
      },
      60000);
  saveShot(frame, "thumbs-slow-filled");
  EXPECT_TRUE(filled);
  EXPECT_TRUE(answeredWhileFilling) << "the window answers between thumbnails";
  EXPECT_EQ(0, unanswered) << "no hang";
  EXPECT_EQ(0, app.closeAndWait());
  DeleteFileA(pdf.c_str());
}

}  // namespace
