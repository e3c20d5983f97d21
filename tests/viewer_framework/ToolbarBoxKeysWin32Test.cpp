// Keys typed into a toolbar's edit box, as a user presses them: the box
// keeps the keys that edit (typing, Ctrl+A, Ctrl+C and Ctrl+V on its own
// text, Esc, Enter for its command), while the document window's other
// accelerators (F3, Ctrl+T) work there as they do from the view.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/viewer_framework/FrameTestApp.h"
#include "tests/viewer_framework/RealInput.h"

using namespace fwtest;

namespace {

std::string clipboardText() {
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

void ctrlWith(WORD vk) {
  inputKey(VK_CONTROL, false);
  inputKeys({vk});
  inputKey(VK_CONTROL, true);
}

TEST(ToolbarBoxKeysTest, TheBoxKeepsItsEditingKeysAndTheDocumentKeysWorkThere) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + "fw_box_keys.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs("Keys document", f);
    std::fclose(f);
  }
  events().clear();
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), ("\"" + path + "\"").c_str(), SW_SHOW));
  app.setProfileStore(std::make_unique<fw::MemoryProfileStore>());
  MainFrame* f = app.frame();
  MoveWindow(f->hwnd(), 0, 0, 700, 400, TRUE);
  app.pumpMessages();
  fw::ToolbarEdit* box = f->pages.edit(328);
  ASSERT_NE(nullptr, box);
  SetForegroundWindow(f->hwnd());
  SetFocus(box->hwnd());
  inputSettle(app);
  ASSERT_EQ(box->hwnd(), GetFocus());
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();

  // Typing over the selected text; Ctrl+C copies the box's text, Ctrl+V
  // puts it in again: not the document's Ctrl+C.
  ctrlWith('A');
  inputKeys({'4', '2'});
  inputSettle(app);
  EXPECT_EQ("42", box->text());
  ctrlWith('A');
  ctrlWith('C');
  inputKeys({VK_END});
  ctrlWith('V');
  inputKeys({VK_ESCAPE});
  inputSettle(app);
  EXPECT_EQ("4242", box->text());
  EXPECT_EQ("42", clipboardText());
  EXPECT_TRUE(events().empty()) << events()[0];
  EXPECT_EQ(box->hwnd(), GetFocus());

  // The document window's keys: F3 (the view's command), Ctrl+T (the child
  // frame's); the focus stays in the box.
  inputKeys({VK_F3});
  EXPECT_TRUE(inputPumpUntil(app, [] { return !events().empty(); }));
  ctrlWith('T');
  EXPECT_TRUE(inputPumpUntil(app, [] { return events().size() >= 2; }));
  EXPECT_EQ((std::vector<std::string>{"view fw_box_keys.txt", "child fw_box_keys.txt"}), events());
  EXPECT_EQ(box->hwnd(), GetFocus());
  // Enter sends the box's command.
  events().clear();
  inputKeys({VK_RETURN});
  EXPECT_TRUE(inputPumpUntil(app, [] { return !events().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"page box 4242"}), events());

  SendMessageA(f->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
  std::remove(path.c_str());
}

}  // namespace
