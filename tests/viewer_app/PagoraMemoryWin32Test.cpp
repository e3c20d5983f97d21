// The viewer's memory while a user pages through a long document, read as
// the process's private bytes: what is kept for each page seen is bounded.
// The document is written here at test time.
#include <cstdio>
#include <cstdlib>

#include "PagoraDriver.h"
#include "tests/support/LinkedPagesPdf.h"

using namespace pagoratest;

namespace {

double memMiB(size_t bytes) { return double(bytes) / 1048576.0; }

// Pages `from` to `to` shown one after the other with the Page Down key
// (Home first when `from` is 1), each painted before the next key; false
// when a page does not come.
bool memPageThrough(HWND view, int from, int to) {
  if (from == 1) {
    pressKey(VK_HOME);
    if (shownPage(view, 1) != 1) return false;
  }
  for (int page = from == 1 ? 2 : from; page <= to; ++page) {
    pressKey(VK_NEXT);
    if (shownPage(view, page) != page) return false;
    UpdateWindow(view);
    if (!waitFor([&] { return GetUpdateRect(view, nullptr, FALSE) == 0; })) return false;
  }
  return true;
}

// A user pages through a long document with many links a page: the first
// half fills the engine's and the viewer's bounded caches, the second half
// of new pages and a second pass over all of them add (almost) nothing.
// Every page once kept its annotation list for good: 40 KB a page here.
TEST(PagoraMemoryTest, PagingThroughALongDocumentTwiceHoldsItsMemory) {
  const int pages = 240;
  std::string pdf = writeTempFile("pgmem", "linked.pdf", linkedPagesPdf(pages, 96));
  ASSERT_FALSE(pdf.empty());
  Pagora app = freshStart(pdf);
  ASSERT_TRUE(app.started()) << app.startError();
  HWND frame = nullptr;
  HWND view = openedView(app, &frame);
  ASSERT_NE(nullptr, view);
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == frame; }));
  // One page a screen, so that Page Down shows the next page whole.
  SendMessageA(frame, WM_COMMAND, ID_FIT_PAGE, 0);
  ASSERT_EQ(view, focusOf(view, view));
  HANDLE process = app.process();
  size_t start = processMemory(process);
  ASSERT_GT(start, 0u);
  ASSERT_TRUE(memPageThrough(view, 1, pages / 2));
  size_t firstHalf = processMemory(process);
  ASSERT_TRUE(memPageThrough(view, pages / 2 + 1, pages));
  size_t secondHalf = processMemory(process);
  ASSERT_TRUE(memPageThrough(view, 1, pages));
  size_t again = processMemory(process);
  std::printf("%d pages with links: memory %.2f MiB; first half %.2f MiB (+%.2f), second half %.2f MiB (+%.2f), "
              "all again %.2f MiB (+%.2f)\n",
              pages, memMiB(start), memMiB(firstHalf), memMiB(firstHalf - start), memMiB(secondHalf),
              memMiB(secondHalf - firstHalf), memMiB(again), memMiB(again - secondHalf));
  EXPECT_LT(secondHalf, firstHalf + (size_t(1) << 20));
  EXPECT_LT(again, secondHalf + (size_t(1) << 20));
  EXPECT_EQ(0, app.closeAndWait());
  DeleteFileA(pdf.c_str());
}

}  // namespace
