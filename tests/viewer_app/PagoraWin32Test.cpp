// Pagora.exe started for real on the test display: the first painted page
// against the engine's own bitmap, the password prompt asked once, one
// file of the command line opened, the profile and the ".pdf" association
// read back after exit, and "-d" deleting only the updater's copy.
#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

TEST(PagoraTest, FirstPaintShowsTheEnginesPage) {
  freshProfile(false);
  std::string pdf = winPath(data + "/control/find.pdf");
  Pagora app("\"" + pdf + "\"");
  ASSERT_TRUE(app.started());
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  std::vector<HWND> controls = childrenOfClass(frame, "ZPdfView");
  ASSERT_EQ(1u, controls.size());
  RECT area;
  std::vector<uint32_t> shown = waitForPage(controls[0], &area);
  ASSERT_FALSE(shown.empty()) << "no page painted";
  int zoom = (int)SendMessageA(controls[0], msgGetZoom, 0, 0);
  EXPECT_EQ(72, zoom);  // a fresh profile: 100%
  char title[256];
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_NE(nullptr, std::strstr(title, "Pindle Reader")) << title;

  // The engine's own bitmap of the page at the view's zoom, found in the
  // view by the page's top-left corner (the first light pixel of the
  // middle row and of the middle column).
  ASSERT_NE(0, pdfRegisterViewClass(GetModuleHandleA(nullptr)));
  loadEngineSettings(nullptr);
  DocHandle doc = pdfOpenDocument(pdf.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  HDC dc = GetDC(nullptr);
  HBITMAP bmp = pdfRenderPageBitmap(doc, dc, 1, 0, (float)zoom);
  ReleaseDC(nullptr, dc);
  ASSERT_NE(nullptr, bmp);
  int bw, bh;
  std::vector<uint32_t> page = bitmapPixels(bmp, &bw, &bh);
  DeleteObject(bmp);
  pdfCloseDocument(doc);
  pdfUnregisterViewClass(GetModuleHandleA(nullptr));
  // The screen once it shows the whole page (a loaded machine paints the
  // last slices late).
  int w = area.right - area.left, h = area.bottom - area.top;
  int left = -1, top = -1, compared = 0, differing = 0;
  auto compare = [&] {
    shown = screenPixels(area);
    left = -1, top = -1, compared = 0, differing = 0;
    for (int x = 0; x < w && left < 0; ++x)
      if (light(shown[(size_t)(h / 2) * w + x])) left = x;
    for (int y = 0; left >= 0 && y < h && top < 0; ++y)
      if (light(shown[(size_t)y * w + left + bw / 2])) top = y;
    if (left < 0 || top < 0) return false;
    for (int y = 0; y < bh && top + y < h; ++y)
      for (int x = 0; x < bw && left + x < w; ++x) {
        uint32_t a = shown[(size_t)(top + y) * w + left + x], b = page[(size_t)y * bw + x];
        ++compared;
        for (int s = 0; s < 24; s += 8)
          if (std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > 8) {
            ++differing;
            break;
          }
      }
    return compared == bw * bh && differing < compared / 200;
  };
  waitFor(compare);
  ASSERT_GE(left, 0);
  ASSERT_GE(top, 0);
  EXPECT_EQ(bw * bh, compared);  // the whole page is in view
  EXPECT_LT(differing, compared / 200) << "of " << compared;
  EXPECT_EQ(0, app.closeAndWait());
}

// The text of a message box: its static control that is not the icon.
std::string messageText(HWND box) {
  HWND text = pgwin::findChildWindow(box, [](HWND w) { return !windowText(w).empty() && GetDlgCtrlID(w) != IDOK; });
  return text ? windowText(text) : "(no text)";
}

// The password prompt is shown once. A wrong password ends the open with a
// message that says so, Cancel with one that says no password was given;
// while the prompt is up no window or tab of the document stands in the
// frame. The right password opens the document.
TEST(PagoraTest, PasswordIsAskedOnceAndAFailureSaysWhy) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  ASSERT_EQ(1u, documentWindows(frame).size());
  const std::string file = dataFile("security/rc4-40.pdf");
  struct Case {
    const char* answer;  // null: Cancel
    const char* reason;  // null: the document opens
  } cases[] = {
      {"wrong", "The document is encrypted and the password given is wrong."},
      {nullptr, "The document is encrypted and no password was given."},
      {"", "The document is encrypted and no password was given."},
      {"user", nullptr},
  };
  HWND last = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "Cancel");
    ASSERT_TRUE(dropFiles(frame, {file}));
    HWND prompt = app.window("#32770", "Password", hangLimit);
    ASSERT_NE(nullptr, prompt);
    EXPECT_EQ("Plase enter a Document Open Password.", windowText(GetDlgItem(prompt, IDC_PASSWORD_PROMPT)));
    HWND edit = GetDlgItem(prompt, IDC_PASSWORD);
    ASSERT_NE(nullptr, edit);
    EXPECT_NE(0, SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0));  // no plain characters
    EXPECT_EQ(1u, documentWindows(frame).size()) << "a window for the document before it opened";
    saveShot(frame, "password_prompt");
    if (c.answer)
      answerDialog(prompt, IDC_PASSWORD, c.answer);
    else
      PostMessageA(prompt, WM_COMMAND, IDCANCEL, 0);
    if (c.reason) {
      HWND box = app.window("#32770", "Pindle Reader", hangLimit, last);
      ASSERT_NE(nullptr, box) << "no failure message";
      EXPECT_EQ(nullptr, app.window("#32770", "Password", 0)) << "asked again";
      EXPECT_EQ(file + "\nThe document could not be opened.\n" + c.reason, messageText(box));
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      waitClosed(box);
      last = box;
      EXPECT_EQ(1u, documentWindows(frame).size());
    } else {
      EXPECT_TRUE(waitFor([&] { return documentWindows(frame).size() == 2; }));
      EXPECT_TRUE(waitFor([&] { return childrenOfClass(frame, "ZPdfView").size() == 2; }));
    }
  }
  EXPECT_EQ(0, app.closeAndWait());

  // Cancel at start opens nothing, and start-up ends.
  Pagora cancelled("\"" + file + "\"");
  HWND prompt = cancelled.window("#32770", "Password", hangLimit);
  ASSERT_NE(nullptr, prompt);
  PostMessageA(prompt, WM_COMMAND, IDCANCEL, 0);
  HWND failure = cancelled.window("#32770", "Pindle Reader", hangLimit);
  ASSERT_NE(nullptr, failure);
  EXPECT_EQ(file + "\nThe document could not be opened.\nThe document is encrypted and no password was given.",
            messageText(failure));
  PostMessageA(failure, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(1, cancelled.waitExit());
}

// A file that does not open says why: one drop of two good documents and
// the failing ones after them on a viewer started with a third, each
// failure's message box read back and answered in turn. A file dropped while the first document is
// active fails with the first still active, also while its message is up;
// a find's status text stays with its document.
TEST(PagoraTest, AFailedOpenNamesItsReasonAndKeepsTheActiveDocument) {
  std::string missing = dataFile("open/no-such-file.pdf");
  // A copy held open without sharing: the viewer may not read it.
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  std::string held = std::string(temp) + "pagora-held-" + std::to_string(GetCurrentProcessId()) + ".pdf";
  ASSERT_TRUE(CopyFileA(dataFile("control/find.pdf").c_str(), held.c_str(), FALSE));
  HANDLE lock = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  struct Case {
    std::string file;
    const char* reason;
  } cases[] = {
      {dataFile("security/aes-256.pdf"), "The document is encrypted with a method this viewer does not support."},
      {dataFile("open/truncated.pdf"), "The file is damaged beyond repair."},
      {dataFile("open/html.pdf"), "The file is not a PDF document."},
      {missing, "The file does not exist."},
      {held, "You have no permission to read the file, or another program is using it."},
      {dataFile("open/no-pages-huge-count.pdf"),
       "The document has no page that can be shown: the pages it lists are damaged."},
  };
  std::vector<std::string> dropped;
  for (const char* good : {"layout", "pages"}) dropped.push_back(dataFile(std::string("control/") + good + ".pdf"));
  for (const Case& c : cases) dropped.push_back(c.file);
  Pagora app = freshStart(dataFile("control/find.pdf"));
  ASSERT_TRUE(app.started());
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  ASSERT_TRUE(dropFiles(frame, dropped));
  HWND last = nullptr;
  for (const Case& c : cases) {
    HWND box = app.window("#32770", "Pindle Reader", 20000, last);
    ASSERT_NE(nullptr, box) << c.file;
    EXPECT_EQ(c.file + "\nThe document could not be opened.\n" + c.reason, messageText(box));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    waitClosed(box);
    last = box;
  }
  CloseHandle(lock);
  DeleteFileA(held.c_str());

  // The good documents stay open; the first one made active.
  std::vector<HWND> windows;
  ASSERT_TRUE(waitFor([&] { return (windows = documentWindows(frame)).size() == 3; }));
  HWND client = GetParent(windows[0]), first = nullptr;
  for (HWND w : windows)
    if (windowText(w).find("find.pdf") != std::string::npos) first = w;
  ASSERT_NE(nullptr, first);
  // Made active as a click on its tab does; a posted message then wakes
  // the viewer's idle update.
  auto activate = [&](HWND w) {
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
    PostMessageA(frame, WM_NULL, 0, 0);
  };
  activate(first);
  auto active = [&] { return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)); };
  auto indicator = [&] { return statusText(frame, 1); };
  ASSERT_EQ("1 of 6", waitForText(indicator, "1 of 6"));

  ASSERT_TRUE(dropFiles(frame, {dataFile("open/truncated.pdf")}));
  HWND box = app.window("#32770", "Pindle Reader", 20000, last);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(first, active()) << "while the message is up";
  EXPECT_EQ("1 of 6", indicator());
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  waitClosed(box);
  EXPECT_EQ(first, active()) << "after the message";
  EXPECT_EQ("1 of 6", indicator());
  EXPECT_EQ(3u, documentWindows(frame).size());

  // A find's status text shows with its document only: another document
  // active, or none, puts "Ready" back.
  auto message = [&] { return statusText(frame, 0); };
  PostMessageA(frame, WM_COMMAND, ID_EDIT_FIND, 0);
  HWND find = app.window("#32770", "Find", hangLimit);
  ASSERT_NE(nullptr, find);
  HWND edit = GetDlgItem(find, 1152);
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("needle"));
  SendMessageA(find, WM_COMMAND, MAKEWPARAM(1152, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  PostMessageA(find, WM_COMMAND, IDOK, 0);
  EXPECT_EQ("Found on 2 page", waitForText(message, "Found on 2 page"));
  PostMessageA(find, WM_COMMAND, IDCANCEL, 0);
  waitClosed(find);
  EXPECT_EQ("Found on 2 page", message());
  for (HWND w : windows)
    if (w != first) activate(w);
  EXPECT_EQ("Ready", waitForText(message, "Ready")) << "another document";
  activate(first);
  PostMessageA(frame, WM_COMMAND, ID_FIND_NEXT, 0);
  EXPECT_EQ(0u, waitForText(message, "Found on 2 page").rfind("Found on ", 0));
  PostMessageA(frame, WM_COMMAND, ID_CLOSE_ALL, 0);
  EXPECT_EQ("Ready", waitForText(message, "Ready")) << "no document";
  EXPECT_TRUE(documentWindows(frame).empty());
  EXPECT_EQ(0, app.closeAndWait());
}

// Of two files named on the command line the first opens, the second does
// not; dropped on the frame it opens beside the first.
TEST(PagoraTest, CommandLineOpensOneFileAndExitKeepsTheProfile) {
  freshProfile(true);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ".pdf");
  setRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, "Other.Document");
  std::string a = winPath(data + "/render/curves.pdf"), b = winPath(data + "/render/tikzscale-test.pdf");
  Pagora app("\"" + a + "\" \"" + b + "\"");
  ASSERT_TRUE(app.started());
  // The default-viewer prompt comes first; Yes with the box cleared.
  HWND prompt = app.window("#32770", "Pindle Reader", hangLimit);
  ASSERT_NE(nullptr, prompt);
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(prompt, IDC_DEFVIEWER_CHECK));
  SendMessageA(GetDlgItem(prompt, IDC_DEFVIEWER_CHECK), BM_SETCHECK, BST_UNCHECKED, 0);
  PostMessageA(prompt, WM_COMMAND, IDOK, 0);
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  // The frame is shown once the command line has been processed.
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(frame) != 0; }));
  std::vector<HWND> children = documentWindows(frame);
  ASSERT_EQ(1u, children.size());
  EXPECT_EQ("curves.pdf", windowText(children[0]));
  ASSERT_TRUE(dropFiles(frame, {b}));
  ASSERT_TRUE(waitFor([&] { return (children = documentWindows(frame)).size() == 2; }));
  EXPECT_TRUE(waitFor([&] { return childrenOfClass(frame, "ZPdfView").size() == 2; }));
  HWND mdi = GetParent(children[0]);
  HWND activeChild = (HWND)SendMessageA(mdi, WM_MDIGETACTIVE, 0, 0);
  std::vector<HWND> activeControl = childrenOfClass(activeChild, "ZPdfView");
  ASSERT_EQ(1u, activeControl.size());
  // Go To Page on the sample (five pages, no labels): the texts the
  // dialog gets, and the page typed reaching the view.
  PostMessageA(frame, WM_COMMAND, ID_GOTO_PAGE, 0);
  HWND go = app.window("#32770", "Go To Page", hangLimit);
  ASSERT_NE(nullptr, go);
  char text[64];
  GetDlgItemTextA(go, IDC_PAGE_TEXT, text, sizeof text);
  EXPECT_STREQ("1", text);
  GetDlgItemTextA(go, IDC_PAGE_OF, text, sizeof text);
  EXPECT_STREQ("of 5", text);
  answerDialog(go, IDC_PAGE_TEXT, "3");
  EXPECT_EQ(3, (int)SendMessageA(activeControl[0], msgLargestVisiblePage, 0, 0));
  SendMessageA(frame, WM_COMMAND, ID_PREV_VIEW, 0);  // back to the first page, by posted messages
  EXPECT_EQ(1, shownPage(activeControl[0], 1));
  // The active document (the last opened) goes to Two-Up and Fit Width;
  // closing it last leaves its view state in the profile.
  SendMessageA(frame, WM_COMMAND, ID_TWO_UP, 0);
  SendMessageA(frame, WM_COMMAND, ID_FIT_WIDTH, 0);
  HWND other = children[0] == activeChild ? children[1] : children[0];
  SendMessageA(mdi, WM_MDIDESTROY, (WPARAM)other, 0);
  EXPECT_EQ(0, app.closeAndWait());

  std::string settings = std::string(profileKey) + "\\Settings";
  EXPECT_EQ(54, regInt(HKEY_CURRENT_USER, settings, "384", -100));  // 53 without single page, with two-up
  EXPECT_EQ(-2, regInt(HKEY_CURRENT_USER, settings, "385", -100));
  int fitZoom = regInt(HKEY_CURRENT_USER, settings, "386", -100);  // the zoom the control computed
  EXPECT_GT(fitZoom, 0);
  EXPECT_NE(72, fitZoom);
  EXPECT_EQ(0, regInt(HKEY_CURRENT_USER, settings, "3f1", -100));   // the prompt's box
  std::string recent = std::string(profileKey) + "\\Recent File List";
  EXPECT_EQ(b, regText(HKEY_CURRENT_USER, recent, "File1"));
  EXPECT_EQ(a, regText(HKEY_CURRENT_USER, recent, "File2"));
  EXPECT_EQ("Other.Document", regText(HKEY_CLASSES_ROOT, ".pdf", "OldDef"));
  EXPECT_EQ("PagoraPDF.Document", regText(HKEY_CLASSES_ROOT, ".pdf", nullptr));
  std::string command = regText(HKEY_CLASSES_ROOT, "PagoraPDF.Document\\shell\\open\\command", nullptr);
  EXPECT_NE(std::string::npos, command.find("Pagora.exe\"")) << command;

  // Now the default viewer: the next start asks nothing, even with the
  // prompt's preference on, and opens no document.
  setRegInt("3f1", 1);
  Pagora again("");
  HWND f2 = again.frame();
  ASSERT_NE(nullptr, f2);
  EXPECT_EQ(nullptr, again.window("#32770", "Pindle Reader", 500));
  EXPECT_EQ(0u, documentWindows(f2).size());
  EXPECT_EQ(0, again.closeAndWait());
  EXPECT_EQ(54, regInt(HKEY_CURRENT_USER, settings, "384", -100));  // nothing opened: written back as read
}

TEST(PagoraTest, DeleteArgumentRemovesOnlyTheUpdatersCopy) {
  freshProfile(false);
  char temp[MAX_PATH + 1];
  ASSERT_NE(0u, GetTempPathA(sizeof temp, temp));
  std::string folder = std::string(temp) + "PagoraUpdate-t" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string updater = folder + "\\PagoraUpdate.exe";
  std::string victim = std::string(temp) + "pagora-victim-" + std::to_string(GetCurrentProcessId()) + ".txt";
  for (const std::string& f : {updater, victim}) {
    FILE* out = std::fopen(f.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fputs("x", out);
    std::fclose(out);
  }
  {
    // With the splash preference on: the splash shows over the frame and
    // the first click closes it without reaching the window under it.
    setRegInt("3f2", 1);
    Pagora app("-d " + victim);
    HWND frame = app.frame();
    ASSERT_NE(nullptr, frame);
    HWND splash = app.window("PagoraSplash", nullptr, hangLimit);
    ASSERT_NE(nullptr, splash);
    RECT r;
    GetWindowRect(splash, &r);
    EXPECT_EQ(400, r.right - r.left);
    EXPECT_EQ(240, r.bottom - r.top);
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HWND front = nullptr;  // in front of the main window once start-up is over
    waitFor([&] { return (front = WindowFromPoint(centre)) == splash; });
    EXPECT_EQ(splash, front);
    PostMessageA(frame, WM_LBUTTONDOWN, 0, 0);
    waitClosed(splash);
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(0, app.closeAndWait());
    setRegInt("3f2", 0);
  }
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(victim.c_str()));
  {
    Pagora app("-d" + updater);
    ASSERT_NE(nullptr, app.frame());
    EXPECT_EQ(0, app.closeAndWait());
  }
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(updater.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str()));
  DeleteFileA(victim.c_str());
}

// New Window and Close cycles on one document leave the memory and the GDI
// objects of the process where the first ten cycles had brought them. A
// cycle costs about a third of a second under Wine, so the test run does
// thirty; PG_VIEWER_CYCLES=100 gives the hundred of the release check.
TEST(PagoraTest, OpenAndCloseCyclesKeepMemoryFlat) {
  Pagora app = freshStart(dataFile("control/layout.pdf"));
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  HANDLE process = app.process();
  auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      SendMessageA(frame, WM_COMMAND, ID_WINDOW_NEW, 0);
      for (HWND c : childrenOfClass(frame, "ZPdfView")) UpdateWindow(c);  // paint the new window once
      SendMessageA(frame, WM_COMMAND, ID_FILE_CLOSE, 0);
    }
  };
  int count = 30;
  if (const char* n = std::getenv("PG_VIEWER_CYCLES")) count = std::atoi(n) > 0 ? std::atoi(n) : count;
  cycles(10);
  size_t before = processMemory(process);
  DWORD gdiBefore = GetGuiResources(process, GR_GDIOBJECTS);
  DWORD t0 = GetTickCount();
  cycles(count);
  std::printf("%d cycles: %lu ms\n", count, (unsigned long)(GetTickCount() - t0));
  size_t after = processMemory(process);
  DWORD gdiAfter = GetGuiResources(process, GR_GDIOBJECTS);
  EXPECT_EQ(1u, documentWindows(frame).size());
  ASSERT_GT(before, 0u);
  std::printf("memory %zu -> %zu bytes, GDI objects %lu -> %lu\n", before, after, (unsigned long)gdiBefore, (unsigned long)gdiAfter);
  EXPECT_LT(after, before + 1024 * 1024);
  EXPECT_LE(gdiAfter, gdiBefore + 5);
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
