// Keys in the find box of Pagora.exe, pressed as a user presses them:
// Enter finds the first hit, F3 the next ones while the caret stays in the
// box; the box keeps its own editing keys (Ctrl+A, Ctrl+C and Ctrl+V copy
// and paste its text, not the page's selection; Esc changes nothing).
#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

std::string findKeysClipboard() {
  std::string out = "(none)";
  if (!OpenClipboard(nullptr)) return "(closed)";
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

void findKeysCtrl(WORD vk) {
  sendKey(VK_CONTROL, false);
  pressKey(vk);
  sendKey(VK_CONTROL, true);
}

TEST(PagoraFindBoxKeysTest, F3FindsTheNextHitFromTheFindBox) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  HWND findBox = childWithId(frame, "Edit", 332);
  ASSERT_NE(nullptr, findBox);
  std::vector<HWND> statusBars = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_EQ(1u, statusBars.size());
  auto page = [&] { return statusPaneText(statusBars[0], 1); };
  auto message = [&] { return statusPaneText(statusBars[0], 0); };

  // "needle": twice on page 2, once on page 5.
  RECT r;
  GetWindowRect(findBox, &r);
  clickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ASSERT_EQ(findBox, focusOf(frame, findBox)) << "the box did not take the focus";
  for (WORD vk : {'N', 'E', 'E', 'D', 'L', 'E'}) pressKey(vk);
  EXPECT_EQ("needle", waitForText([&] { return windowText(findBox); }, "needle"));
  pressKey(VK_RETURN);
  EXPECT_EQ("2 of 6", waitForText(page, "2 of 6"));
  EXPECT_EQ("Found on 2 page", waitForText(message, "Found on 2 page"));
  ASSERT_EQ(findBox, focusOf(frame, findBox)) << "the caret left the box";
  // The second hit (page 2 again), then the third on page 5: each F3 once
  // the last search has ended (the message pane, put back to "Ready" as
  // the end of a copy does, tells where it found the next).
  for (const char* want : {"Found on 2 page", "Found on 5 page"}) {
    PostMessageA(frame, WM_USER + 2, 0, 0);
    ASSERT_EQ("Ready", waitForText(message, "Ready"));
    ASSERT_EQ(findBox, focusOf(frame, findBox)) << "the caret left the box";
    pressKey(VK_F3);
    EXPECT_EQ(want, waitForText(message, want));
  }
  EXPECT_EQ("5 of 6", waitForText(page, "5 of 6"));
  EXPECT_EQ(findBox, focusOf(frame, findBox));
  saveShot(frame, "find_box_f3");

  // The box's own keys: its text replaced, copied and pasted; the page's
  // selection (the hit) is not what Ctrl+C copies.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  findKeysCtrl('A');
  for (WORD vk : {'P', 'I', 'N'}) pressKey(vk);
  EXPECT_EQ("pin", waitForText([&] { return windowText(findBox); }, "pin"));
  findKeysCtrl('A');
  findKeysCtrl('C');
  EXPECT_EQ("pin", waitForText(findKeysClipboard, "pin"));
  pressKey(VK_END);
  findKeysCtrl('V');
  EXPECT_EQ("pinpin", waitForText([&] { return windowText(findBox); }, "pinpin"));
  pressKey(VK_ESCAPE);
  Sleep(200);
  EXPECT_EQ("pinpin", windowText(findBox));
  EXPECT_EQ(findBox, focusOf(frame, findBox));
  EXPECT_EQ("5 of 6", page());
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
