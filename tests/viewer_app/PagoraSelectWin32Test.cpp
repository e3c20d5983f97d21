// Selection and commands of Pagora.exe as a user meets them: a rectangle
// dragged around a paragraph highlights its lines and Ctrl+C copies them;
// in a document that forbids printing and copying the commands do nothing
// and show nothing, and Copy is disabled; a print job that fails shows
// nothing; E-mail and Quick Print say why they send or print nothing; the printer
// chosen in Print Setup is the one Quick Print uses; the small
// dialogs and messages show their texts whole in their fonts.
#include "PagoraDriver.h"

#include <algorithm>

using namespace pagoratest;

namespace {

// A point of a page (user space) on the screen, as the control places it.
POINT selPageToScreen(HWND control, int page, int x, int y) {
  POINT out{-1, -1};
  DWORD pid = 0;
  GetWindowThreadProcessId(control, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return out;
  ControlPoint pt{x, y};
  void* remote = VirtualAllocEx(p, nullptr, sizeof pt, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  SIZE_T n = 0;
  if (remote && WriteProcessMemory(p, remote, &pt, sizeof pt, &n) &&
      SendMessageA(control, msgPageToClient, (WPARAM)page, reinterpret_cast<LPARAM>(remote)) == 0 &&
      ReadProcessMemory(p, remote, &pt, sizeof pt, &n)) {
    out = POINT{pt.x, pt.y};
    ClientToScreen(control, &out);
  }
  if (remote) VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  CloseHandle(p);
  return out;
}

void selEmptyClipboard() {
  if (!waitFor([] { return OpenClipboard(nullptr) != 0; })) return;
  EmptyClipboard();
  CloseClipboard();
}

// The clipboard's Unicode text as ASCII ('?' for the rest), or empty.
std::string selClipboardText() {
  std::string out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* t = static_cast<const wchar_t*>(GlobalLock(h))) {
      for (; *t; ++t) out.push_back(*t < 128 ? (char)*t : '?');
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// Pixels of a screen rectangle that show the selection's highlight over
// white paper (white XOR 0x80FFFF: dark blue).
int selHighlighted(RECT r) {
  int n = 0;
  for (uint32_t p : screenPixels(r)) {
    const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    if (red < 0x30 && green < 0x30 && blue > 0x60 && blue < 0xA0) ++n;
  }
  return n;
}

// The screen rectangle of a page area between user-space corners.
RECT selArea(HWND control, int x1, int y1, int x2, int y2) {
  POINT a = selPageToScreen(control, 1, x1, y1), b = selPageToScreen(control, 1, x2, y2);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The texts of a dialog that do not show whole: each static text, check
// box and radio button of it measured in the dialog font ("MS Shell Dlg" at
// 8 points), looked at on the screen (ink at its right edge), and whether
// it lies inside the dialog. Empty when all show whole. The focus goes to
// the default button first (a focus frame is no ink of a text).
std::string selCutTexts(HWND dialog) {
  if (HWND ok = GetDlgItem(dialog, IDOK)) SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
  HDC screen = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfHeight = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(lf.lfFaceName, "MS Shell Dlg");
  HFONT font = CreateFontIndirectA(&lf);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, font);
  RECT inside;
  GetClientRect(dialog, &inside);
  std::string cut;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[32] = "", text[512] = "";
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, text, sizeof text);
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    bool check = lstrcmpiA(cls, "Button") == 0 && ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX ||
                                                   (style & BS_TYPEMASK) == BS_CHECKBOX ||
                                                   (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON);
    bool label = lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
    if ((!check && !label) || !*text || !IsWindowVisible(w)) continue;
    RECT r;
    GetClientRect(w, &r);
    // A check box's text starts after its box.
    if (check) r.right -= GetSystemMetrics(SM_CXMENUCHECK) + 3;
    RECT need{0, 0, r.right, 0};
    DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | (check ? DT_SINGLELINE : 0) |
                                      ((style & SS_NOPREFIX) && label ? DT_NOPREFIX : 0));
    RECT at;
    GetWindowRect(w, &at);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    // On the screen: a text cut at the right shows ink in the last columns
    // of its control (the message box sizes its text for another font).
    bool inkAtEdge = false;
    {
      RECT sr;
      GetWindowRect(w, &sr);
      const int width = sr.right - sr.left;
      std::vector<uint32_t> px;
      auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 384; };
      waitFor([&] {  // painted: ink on a light ground
        px = screenPixels(sr);
        return std::any_of(px.begin(), px.end(), dark) && std::any_of(px.begin(), px.end(), light);
      });
      for (size_t i = 0; width > 2 && i < px.size(); ++i)
        if ((int)(i % (size_t)width) >= width - 2 && dark(px[i])) inkAtEdge = true;
    }
    if (need.right > r.right || need.bottom > r.bottom || at.right > inside.right || at.bottom > inside.bottom ||
        inkAtEdge)
      cut += std::string(cut.empty() ? "" : "; ") + "\"" + text + "\" needs " + std::to_string(need.right) + " x " +
             std::to_string(need.bottom) + ", has " + std::to_string(r.right) + " x " + std::to_string(r.bottom);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return cut;
}

// A dialog's cut texts (above, its picture saved as `shot`), then the
// dialog answered with `answer` and gone.
std::string selTextsThenAnswer(HWND dialog, const char* shot, int answer) {
  saveShot(dialog, shot);
  std::string cut = selCutTexts(dialog);
  PostMessageA(dialog, WM_COMMAND, answer, 0);
  waitClosed(dialog);
  return cut;
}

// The enabled state of a toolbar button of the frame, once the idle
// update has set it to `want` (or the last seen).
bool selButtonEnabled(HWND frame, UINT id, bool want) {
  bool enabled = !want;
  waitFor([&] {
    PostMessageA(frame, WM_NULL, 0, 0);
    for (HWND bar : childrenOfClass(frame, TOOLBARCLASSNAMEA))
      if (SendMessageA(bar, TB_COMMANDTOINDEX, id, 0) >= 0) {
        enabled = SendMessageA(bar, TB_ISBUTTONENABLED, id, 0) != 0;
        return enabled == want;
      }
    return false;
  });
  return enabled;
}

void selDeletePrinter(const char* name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterA(const_cast<char*>(name), &h, &all)) {
    DeletePrinter(h);
    ClosePrinter(h);
  }
}

std::string selTitle(HWND w) {
  char t[512] = "";
  GetWindowTextA(w, t, sizeof t);
  return t;
}

// Every printer of the test's prefix deleted; true when none is left.
bool selRemoveAllPrinters() {
  const DWORD where = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  EnumPrintersA(where, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> list(needed + 1);
  if (needed && EnumPrintersA(where, nullptr, 4, list.data(), needed, &needed, &count))
    for (DWORD i = 0; i < count; ++i) selDeletePrinter(reinterpret_cast<PRINTER_INFO_4A*>(list.data())[i].pPrinterName);
  needed = count = 0;
  EnumPrintersA(where, nullptr, 4, nullptr, 0, &needed, &count);
  return needed == 0;
}

// paragraphs.pdf: a 400 x 400 page, one column at x 40: a heading, then 3
// "north" lines (boxes from y 303 up to 317), 4 "south" lines (232 to 281)
// and 2 "west" lines (186 to 211), then 3 wider "east" lines (127 to 164).
// Their reading order is one flow.
// One start: the default-viewer prompt's texts, the selection, and the
// not-found message's text.
TEST(PagoraSelectTest, DraggedParagraphIsHighlightedAndCopied) {
  freshProfile(true);
  std::string association = regText(HKEY_CLASSES_ROOT, ".pdf", nullptr);
  setRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, "Other.Document");
  Pagora app("\"" + dataFile("search/paragraphs.pdf") + "\"");
  HWND prompt = app.window("#32770", "Pindle Reader", hangLimit);
  ASSERT_NE(nullptr, prompt);
  EXPECT_EQ("", selTextsThenAnswer(prompt, "select-default-viewer", IDCANCEL));
  if (association.empty() || association.front() == '(')
    RegDeleteKeyValueA(HKEY_CLASSES_ROOT, ".pdf", nullptr);
  else
    setRegText(HKEY_CLASSES_ROOT, ".pdf", nullptr, association);
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  SendMessageA(frame, WM_COMMAND, ID_TOOL_SELECT, 0);
  selEmptyClipboard();
  // From the left margin between the paragraphs down past the south one.
  dragFromTo(selPageToScreen(control, 1, 30, 292), selPageToScreen(control, 1, 330, 222));
  // Every south line shows the highlight (once the button's release has
  // reached the viewer); the north and west ones do not.
  const int southTops[] = {281, 269, 257, 245};
  for (int top : southTops) {
    int shown = 0;
    waitFor([&] { return (shown = selHighlighted(selArea(control, 42, top - 2, 120, top - 10))) > 20; });
    EXPECT_GT(shown, 20) << top;
  }
  EXPECT_EQ(0, selHighlighted(selArea(control, 30, 318, 330, 300)));
  EXPECT_EQ(0, selHighlighted(selArea(control, 30, 210, 330, 186)));
  saveShot(frame, "select-paragraph");
  // Ctrl+C copies the lines highlighted, whole, and nothing else: the keys
  // once the view has them (the frame in front, the view focused by the
  // drag); the system's state under the key tells whether Ctrl was down.
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == frame; }));
  ASSERT_EQ(control, focusOf(frame, control));
  sendKey(VK_CONTROL, false);
  pressKey('C');
  bool ctrlHeld = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  sendKey(VK_CONTROL, true);
  const std::string want =
      "south one opens the second paragraph now\r\nsouth two follows on the next line\r\n"
      "south three keeps going further on\r\nsouth four ends the paragraph\r\n";
  EXPECT_EQ(want, waitForText(selClipboardText, want)) << (ctrlHeld ? "" : "Ctrl was released under the key");

  // A search without a hit: the message shows its text whole.
  PostMessageA(frame, WM_COMMAND, ID_EDIT_FIND, 0);
  HWND find = app.window("#32770", "Find", hangLimit);
  ASSERT_NE(nullptr, find);
  HWND edit = GetDlgItem(find, 1152);
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("zebra"));
  SendMessageA(find, WM_COMMAND, MAKEWPARAM(1152, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  PostMessageA(find, WM_COMMAND, IDOK, 0);
  HWND box = app.window("#32770", "Pindle Reader", hangLimit);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("", selTextsThenAnswer(box, "select-not-found", IDOK));
  PostMessageA(find, WM_COMMAND, IDCANCEL, 0);
  waitClosed(find);
  EXPECT_EQ(0, app.closeAndWait());
}

// paragraphs-locked.pdf: the same page behind the user password "user",
// permitting neither printing nor copying. Print, Quick Print, Copy (what
// Ctrl+C runs) and the thumbnails' Print Pages are refused by the view
// control and show nothing; Save As of text or XML asks no permission and
// writes; E-mail says why it sends nothing.
TEST(PagoraSelectTest, RefusedCommandsShowNothingAndSaveAsWrites) {
  freshProfile(false);
  Pagora app("\"" + dataFile("search/paragraphs-locked.pdf") + "\"");
  HWND prompt = app.window("#32770", "Password", hangLimit);
  ASSERT_NE(nullptr, prompt);
  saveShot(prompt, "select-password");
  EXPECT_EQ("", selCutTexts(prompt));
  answerDialog(prompt, IDC_PASSWORD, "user");
  HWND frame = nullptr;
  HWND control = openedView(app, &frame);
  ASSERT_NE(nullptr, control);
  SendMessageA(frame, WM_COMMAND, ID_TOOL_SELECT, 0);
  dragFromTo(selPageToScreen(control, 1, 30, 292), selPageToScreen(control, 1, 330, 222));
  // Text can be selected, but Copy stays disabled.
  EXPECT_FALSE(selButtonEnabled(frame, ID_EDIT_COPY, false));
  for (UINT id : {ID_FILE_PRINT, ID_QUICK_PRINT, ID_EDIT_COPY}) EXPECT_EQ("", commandMessage(app, frame, id)) << id;
  EXPECT_EQ(nullptr, app.window("#32770", "Print", 0));
  // A thumbnail selected (clicked) and the pane's Print Pages.
  HWND pane = nullptr, grid = nullptr;
  ASSERT_TRUE(findThumbnailGrid(frame, &pane, &grid));
  ASSERT_TRUE(showThumbnailGrid(frame, grid));
  clickAt(screenPoint(grid, 56, 66));
  ASSERT_TRUE(waitFor([&] { return focusOf(grid, grid, 0) == grid; }));
  EXPECT_EQ("", commandMessage(app, pane, 57607));
  // Save As asks no permission: text and XML are written, and nothing is
  // said.
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  for (const char* name : {"pagora-locked.txt", "pagora-locked.xml"}) {
    const std::string path = std::string(temp) + name;
    DeleteFileA(path.c_str());
    PostMessageA(frame, WM_COMMAND, ID_FILE_SAVE_AS, 0);
    HWND dialog = app.window("#32770", "Save As", hangLimit);
    ASSERT_NE(nullptr, dialog) << name;
    SendMessageA(fileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; })) << name;
    EXPECT_EQ(nullptr, app.window("#32770", "Pindle Reader", 1000)) << name;
    DeleteFileA(path.c_str());
  }
  // E-mail with no mail program set up, and with Wine's bridge to a
  // desktop that has none.
  const char* clients = "Software\\Clients\\Mail";
  setRegText(HKEY_CURRENT_USER, clients, nullptr, "Pagora No Such Client");
  PostMessageA(frame, WM_COMMAND, ID_FILE_SEND_MAIL, 0);
  EXPECT_EQ("No mail program is installed to send the document.", takeMessage(app));
  RegDeleteKeyValueA(HKEY_CURRENT_USER, clients, nullptr);
  std::string client = regText(HKEY_LOCAL_MACHINE, clients, nullptr);
  std::string library = regText(HKEY_LOCAL_MACHINE, std::string(clients) + "\\" + client, "DLLPath");
  if (library.find("winemapi") != std::string::npos) {
    setRegText(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", "Mailers", "pagora-no-such-mailer");
    PostMessageA(frame, WM_COMMAND, ID_FILE_SEND_MAIL, 0);
    EXPECT_EQ("No mail program is installed to send the document.", takeMessage(app));
    RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", "Mailers");
  }
  EXPECT_EQ(0, app.closeAndWait());
}

// Two printers whose ports are files: the default one and one chosen in
// Print Setup, which Quick Print prints on; Print offers the default one.
TEST(PagoraSelectTest, PrintSetupPrinterReachesQuickPrint) {
  ASSERT_TRUE(installTestPrinter());
  const char* chosen = "Pagora Setup Printer";
  ASSERT_TRUE(installTestPrinter(chosen, "pgsetup-port.ps", false));
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const std::string port = std::string(temp) + "pgsetup-port.ps";
  DeleteFileA(port.c_str());
  {
    Pagora app = freshStart(dataFile("search/paragraphs.pdf"));
    HWND frame = nullptr;
    ASSERT_NE(nullptr, openedView(app, &frame));
    PostMessageA(frame, WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
    HWND setup = app.window("#32770", "Print Setup", hangLimit);
    ASSERT_NE(nullptr, setup);
    HWND printers = GetDlgItem(setup, 1136);
    ASSERT_NE(nullptr, printers);
    ASSERT_NE(CB_ERR, SendMessageA(printers, CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(chosen)));
    SendMessageA(setup, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), reinterpret_cast<LPARAM>(printers));
    PostMessageA(setup, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitClosed(setup));
    // Quick Print: the job goes to the chosen printer's port.
    PostMessageA(frame, WM_COMMAND, ID_QUICK_PRINT, 0);
    std::string printed;
    waitFor([&] {
      FILE* f = std::fopen(port.c_str(), "rb");
      if (!f) return false;
      char head[4] = "";
      printed.assign(head, std::fread(head, 1, sizeof head, f));
      std::fclose(f);
      return printed == "%!PS";
    });
    EXPECT_EQ("%!PS", printed);
    // Print: the dialog opens on the default printer.
    PostMessageA(frame, WM_COMMAND, ID_FILE_PRINT, 0);
    HWND print = app.window("#32770", "Print", hangLimit);
    ASSERT_NE(nullptr, print);
    char name[256] = "";
    GetDlgItemTextA(print, 1139, name, sizeof name);  // the printer box of the print template
    EXPECT_STREQ("Pagora Dialog Printer", name);
    PostMessageA(print, WM_COMMAND, IDCANCEL, 0);
    waitClosed(print);
    EXPECT_EQ(0, app.closeAndWait());
  }
  selDeletePrinter(chosen);
}

// Quick Print (the menu's, the toolbars', the ribbon's and its quick-access
// toolbar's command) says why it prints nothing: no printer installed; the
// pages of the last print, which this document does not have; the printer
// of the last job gone. Print's job on a printer whose port is a file in a
// folder that does not exist (the spooler cannot deliver the job) fails
// without a message.
TEST(PagoraSelectTest, QuickPrintSaysWhyNothingIsPrinted) {
  ASSERT_TRUE(selRemoveAllPrinters());
  {
    Pagora app = freshStart(dataFile("search/paragraphs.pdf"));
    HWND frame = app.frame();
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(dropFiles(frame, {dataFile("control/find.pdf")}));
    // The dropped document's window, once titled and active.
    HWND paragraphs = nullptr, find = nullptr;
    ASSERT_TRUE(waitFor([&] {
      std::vector<HWND> windows = documentWindows(frame);
      if (windows.size() != 2) return false;
      paragraphs = windows[0], find = windows[1];
      if (selTitle(find).find("find.pdf") != 0) std::swap(paragraphs, find);
      return selTitle(find).find("find.pdf") == 0 &&
             (HWND)SendMessageA(GetParent(find), WM_MDIGETACTIVE, 0, 0) == find;
    }));
    PostMessageA(frame, WM_COMMAND, ID_QUICK_PRINT, 0);
    EXPECT_EQ("No printer is installed to print the document.", takeMessage(app));

    const std::string broken = "Pagora Broken Printer";
    ASSERT_TRUE(installTestPrinter(broken.c_str(), "pagora-no-such-folder\\port.ps"));
    bool printed = false;
    EXPECT_EQ("", commandMessage(app, frame, ID_FILE_PRINT, [&] {
      HWND print = app.window("#32770", "Print", hangLimit);
      if (!print) return;
      SendMessageA(GetDlgItem(print, 1010), BM_CLICK, 0, 0);  // Pages
      SendMessageA(GetDlgItem(print, 1009), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("5-6"));
      PostMessageA(print, WM_COMMAND, IDOK, 0);
      printed = waitClosed(print);
    }));
    EXPECT_TRUE(printed);

    SendMessageA(GetParent(paragraphs), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(paragraphs), 0);
    PostMessageA(frame, WM_COMMAND, ID_QUICK_PRINT, 0);
    EXPECT_EQ("The pages \"5-6\" chosen for the last print are not in this document.", takeMessage(app));

    selDeletePrinter(broken.c_str());
    PostMessageA(frame, WM_COMMAND, ID_QUICK_PRINT, 0);
    EXPECT_EQ("The printer \"" + broken + "\" cannot be found.", takeMessage(app));
    EXPECT_EQ(0, app.closeAndWait());
  }
  ASSERT_TRUE(installTestPrinter());
}

// E-mail says why nothing is sent: the mail program's library missing, not
// a library, or without the mail call; the mail program refusing (the
// test's provider answering "login failure"); a desktop mail program that
// fails behind Wine's bridge. One that works says nothing.
TEST(PagoraSelectTest, EmailSaysWhyNothingIsSent) {
  const char* clients = "Software\\Clients\\Mail";
  const std::string client = std::string(clients) + "\\PagoraTestMail";
  const std::string previous = regText(HKEY_LOCAL_MACHINE, clients, nullptr);
  const std::string bridge = regText(HKEY_LOCAL_MACHINE, std::string(clients) + "\\" + previous, "DLLPath");
  freshProfile(false);
  SetEnvironmentVariableA("PG_TEST_MAIL_ANSWER", "3");  // MAPI_E_LOGIN_FAILURE
  Pagora app("\"" + dataFile("search/paragraphs.pdf") + "\"");
  SetEnvironmentVariableA("PG_TEST_MAIL_ANSWER", nullptr);
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  const std::string cannotStart = "The mail program \"PagoraTestMail\" could not be started to send the document.";
  const struct {
    std::string library, message;
  } cases[] = {
      {dataFile("search/no-such-mail.dll"), cannotStart},
      {dataFile("search/paragraphs.pdf"), cannotStart},
      {"C:\\windows\\system32\\version.dll", cannotStart},
      {(PG_TEST_MAIL_DLL[0] == '/' ? "Z:" : "") + winPath(PG_TEST_MAIL_DLL),
       "The document could not be sent by mail: the mail program could not log on."},
  };
  setRegText(HKEY_LOCAL_MACHINE, clients, nullptr, "PagoraTestMail");
  for (const auto& c : cases) {
    setRegText(HKEY_LOCAL_MACHINE, client, "DLLPath", c.library);
    PostMessageA(frame, WM_COMMAND, ID_FILE_SEND_MAIL, 0);
    EXPECT_EQ(c.message, takeMessage(app)) << c.library;
  }
  if (previous.front() == '(')
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, clients, nullptr);
  else
    setRegText(HKEY_LOCAL_MACHINE, clients, nullptr, previous);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, client.c_str());
  if (bridge.find("winemapi") != std::string::npos) {
    const char* wine = "Software\\Wine\\WineBrowser";
    setRegText(HKEY_CURRENT_USER, wine, "Mailers", "/bin/false");
    PostMessageA(frame, WM_COMMAND, ID_FILE_SEND_MAIL, 0);
    EXPECT_EQ("The mail program \"/bin/false\" could not be started to send the document.", takeMessage(app));
    setRegText(HKEY_CURRENT_USER, wine, "Mailers", "/bin/true");
    PostMessageA(frame, WM_COMMAND, ID_FILE_SEND_MAIL, 0);
    EXPECT_EQ(nullptr, app.window("#32770", nullptr, 1000));  // a mail program took it
    RegDeleteKeyValueA(HKEY_CURRENT_USER, wine, "Mailers");
  }
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
