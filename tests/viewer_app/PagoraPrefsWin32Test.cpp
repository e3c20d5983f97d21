// The Preferences and Document Properties sheets of Pagora.exe, driven from
// this process on the test display: every preference changed and found in
// the registry and in the sheet of the next start, a look applied at once
// and kept by Cancel, the settings file's layout and zoom, the properties of
// plain and encrypted documents, and the sheet closed while its fonts page
// fills.
#include "tests/viewer_app/PagoraDriver.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace pagoratest;

namespace {

constexpr int prefsNav = 0x3020;    // the sheet's tab control or page list
constexpr int prefsApply = 0x3021;  // its Apply button

std::string prefsClass(HWND w) {
  char name[64] = "";
  if (w) GetClassNameA(w, name, sizeof name);
  return name;
}

std::string prefsText(HWND w) {
  char text[512] = "";
  if (w) SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, hangLimit, nullptr);
  return text;
}

// A control of any page of the sheet by its identifier.
HWND prefsControl(HWND sheet, int id) {
  return pgwin::findChildWindow(sheet, [id](HWND w) { return GetDlgCtrlID(w) == id && prefsClass(w) != "#32770"; });
}

bool prefsChecked(HWND sheet, int id) {
  return SendMessageA(prefsControl(sheet, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void prefsClick(HWND sheet, int id) {
  HWND b = prefsControl(sheet, id);
  ASSERT_NE(nullptr, b) << id;
  SendMessageA(b, BM_CLICK, 0, 0);
}

int prefsComboSel(HWND sheet, int id) { return (int)SendMessageA(prefsControl(sheet, id), CB_GETCURSEL, 0, 0); }

// Selects an item the way a user's choice does: the page hears of it.
void prefsComboPick(HWND sheet, int id, int item) {
  HWND c = prefsControl(sheet, id);
  ASSERT_NE(nullptr, c) << id;
  SendMessageA(c, CB_SETCURSEL, (WPARAM)item, 0);
  SendMessageA(GetParent(c), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
}

// Shows page i of a sheet in list style.
void prefsShowPage(HWND sheet, int i) {
  HWND nav = GetDlgItem(sheet, prefsNav);
  ASSERT_EQ("ListBox", prefsClass(nav));
  SendMessageA(nav, LB_SETCURSEL, (WPARAM)i, 0);
  SendMessageA(sheet, WM_COMMAND, MAKEWPARAM(prefsNav, LBN_SELCHANGE), reinterpret_cast<LPARAM>(nav));
}

// Waits until the window is gone (or hidden).
bool prefsGone(HWND w, DWORD ms = hangLimit) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(10))
    if (!IsWindow(w) || !IsWindowVisible(w)) return true;
  return false;
}

// A real click, as a user's mouse gives it, at a screen point.
void prefsRealClick(POINT at) {
  int sw = GetSystemMetrics(SM_CXSCREEN) - 1, sh = GetSystemMetrics(SM_CYSCREEN) - 1;
  INPUT in[3] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dx = at.x * 65535 / sw;
  in[0].mi.dy = at.y * 65535 / sh;
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, in, sizeof(INPUT));
}

POINT prefsCentre(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The texts of a tree control's items under parent (the top level for
// null), read through memory of the tree's process.
std::vector<std::string> prefsTreeTexts(HWND tree, HTREEITEM parent, std::vector<HTREEITEM>* items = nullptr) {
  std::vector<std::string> out;
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return out;
  char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  HTREEITEM it = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT,
                                                          reinterpret_cast<LPARAM>(parent)));
  for (; it; it = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(it)))) {
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = it;
    item.pszText = remote + 1024;
    item.cchTextMax = 1024;
    SIZE_T done = 0;
    WriteProcessMemory(process, remote, &item, sizeof item, &done);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote));
    char text[1024] = "";
    ReadProcessMemory(process, remote + 1024, text, sizeof text - 1, &done);
    out.push_back(text);
    if (items) items->push_back(it);
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return out;
}

// The viewer with one document shown, and a sheet opened by a command.
HWND prefsOpenSheet(Pagora& app, int command, const char* caption) {
  HWND frame = app.frame();
  if (!frame) return nullptr;
  PostMessageA(frame, WM_COMMAND, (WPARAM)command, 0);
  return app.window("#32770", caption, hangLimit);
}

// The fonts page's tree once its worker has finished (the progress line
// hidden), waiting up to ms.
HWND prefsFinishedFontTree(HWND sheet, DWORD ms) {
  HWND tree = prefsControl(sheet, 1046), progress = prefsControl(sheet, 1047);
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(20))
    if (tree && SendMessageA(tree, TVM_GETCOUNT, 0, 0) > 0 && !IsWindowVisible(progress)) return tree;
  return nullptr;
}

TEST(PagoraPrefsTest, EveryPreferenceIsStoredAndShownAtTheNextStart) {
  freshProfile(false);
  const std::string doc = "\"" + winPath(data + "/control/find.pdf") + "\"";
  {
    Pagora app(doc);
    HWND sheet = prefsOpenSheet(app, ID_PREFERENCES, "Preferences");
    ASSERT_NE(nullptr, sheet);
    // The default look (Office 2007, black) shows a list of pages.
    EXPECT_EQ("ListBox", prefsClass(GetDlgItem(sheet, prefsNav)));
    EXPECT_EQ("Office 2007 (B&lack Style)", prefsText(prefsControl(sheet, 1000)));
    EXPECT_FALSE(IsWindowVisible(prefsControl(sheet, 1001))) << "the ribbon box is hidden";
    const std::map<int, bool> defaults = {{1013, true}, {1008, false}, {1009, false}, {1010, false}, {1011, true}};
    for (auto& d : defaults) EXPECT_EQ(d.second, prefsChecked(sheet, d.first)) << d.first;
    EXPECT_TRUE(IsWindowEnabled(prefsControl(sheet, 1011))) << "the program folder can be written";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, prefsApply)));
    for (auto& d : defaults) prefsClick(sheet, d.first);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, prefsApply))) << "a change enables Apply";

    prefsShowPage(sheet, 1);
    EXPECT_TRUE(prefsChecked(sheet, 1017));
    EXPECT_FALSE(IsWindowEnabled(prefsControl(sheet, 1002))) << "automatic layout: no layout of its own";
    EXPECT_EQ(0, prefsComboSel(sheet, 1002));
    EXPECT_EQ(7, prefsComboSel(sheet, 1004)) << "100%";
    prefsClick(sheet, 1017);
    for (int id : {1002, 1003, 1004, 1014, 1015}) EXPECT_TRUE(IsWindowEnabled(prefsControl(sheet, id))) << id;
    prefsComboPick(sheet, 1002, 1);  // Two-Up Page
    prefsClick(sheet, 1014);         // no horizontal gap
    prefsComboPick(sheet, 1004, 1);  // Fit Width
    prefsClick(sheet, 1005);         // no smooth text
    saveShot(sheet, "preferences-display");
    prefsShowPage(sheet, 2);
    EXPECT_EQ(1, prefsComboSel(sheet, 1007));
    prefsComboPick(sheet, 1007, 2);  // millimetres
    saveShot(sheet, "preferences-units");
    prefsClick(sheet, IDOK);
    EXPECT_TRUE(prefsGone(sheet));

    const std::map<std::string, int> stored = {{"3f5", 0}, {"3f0", 1},    {"3f1", 1},  {"3f2", 1},
                                               {"3f3", 0}, {"3e9", 0},    {"3f9", 0},  {"3ea", 0x26},
                                               {"3ec", -2}, {"3ed", 0},   {"3ee", 1},  {"3ef", 2}};
    for (auto& s : stored)
      EXPECT_EQ(s.second, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Settings", s.first.c_str(), 99))
          << s.first;
    EXPECT_EQ(0, app.closeAndWait());
  }
  // The next start without its splash, prompt or association (tested
  // elsewhere): the sheet shows what was stored.
  setRegInt("3f2", 0);
  setRegInt("3f1", 0);
  setRegInt("3f0", 0);
  // A program folder that cannot be written (a folder where the write test
  // puts its file): update checks off for the run, the box disabled, the
  // stored value kept.
  setRegInt("3f3", 1);
  struct FolderInTheWay {
    std::string path = winPath(std::string(PG_BINARY_DIR) + "/bin/wtest.bin");
    FolderInTheWay() { CreateDirectoryA(path.c_str(), nullptr); }
    ~FolderInTheWay() { RemoveDirectoryA(path.c_str()); }
  } unwritable;
  Pagora app(doc);
  HWND sheet = prefsOpenSheet(app, ID_PREFERENCES, "Preferences");
  ASSERT_NE(nullptr, sheet);
  EXPECT_FALSE(prefsChecked(sheet, 1013));
  EXPECT_FALSE(prefsChecked(sheet, 1011));
  EXPECT_FALSE(IsWindowEnabled(prefsControl(sheet, 1011)));
  prefsShowPage(sheet, 1);
  EXPECT_FALSE(prefsChecked(sheet, 1017));
  EXPECT_EQ(1, prefsComboSel(sheet, 1002));
  EXPECT_TRUE(prefsChecked(sheet, 1003));
  EXPECT_FALSE(prefsChecked(sheet, 1014));
  EXPECT_TRUE(prefsChecked(sheet, 1015));
  EXPECT_EQ(1, prefsComboSel(sheet, 1004));
  EXPECT_FALSE(prefsChecked(sheet, 1005));
  EXPECT_TRUE(prefsChecked(sheet, 1006));
  prefsShowPage(sheet, 2);
  EXPECT_EQ(2, prefsComboSel(sheet, 1007));
  prefsClick(sheet, IDCANCEL);
  EXPECT_TRUE(prefsGone(sheet));
  EXPECT_EQ(0, app.closeAndWait());
  EXPECT_EQ(1, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Settings", "3f3", 99));
}

// Unticking Automatic keeps the zoom in use as the preset of new documents:
// a zoom of the table as itself, any other zoom as 100 % (the automatic
// zoom mode 0, an explicit zoom, showed as the table's first item, 6 %).
TEST(PagoraPrefsTest, UntickingAutomaticPresetsTheZoomInUse) {
  freshProfile(false);
  setRegInt("385", 0);    // the last document at an explicit zoom,
  setRegInt("386", 108);  // 150 %
  Pagora app("\"" + winPath(data + "/control/find.pdf") + "\"");
  HWND frame = nullptr;
  ASSERT_NE(nullptr, openedView(app, &frame));
  const std::string settings = std::string(profileKey) + "\\Settings";
  const struct {
    int zoomIns;  // Zoom In clicks before the sheet opens
    int item;     // the zoom list's selection
    int stored;   // "3ec" after OK with Automatic unticked
  } cases[] = {{0, 7, 4}, {1, 8, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoomIns);
    for (int i = 0; i < c.zoomIns; ++i) PostMessageA(frame, WM_COMMAND, ID_ZOOM_IN, 0);
    HWND sheet = prefsOpenSheet(app, ID_PREFERENCES, "Preferences");
    ASSERT_NE(nullptr, sheet);
    prefsShowPage(sheet, 1);
    if (!prefsChecked(sheet, 1017)) prefsClick(sheet, 1017);
    EXPECT_EQ(c.item, prefsComboSel(sheet, 1004)) << "under Automatic";
    prefsClick(sheet, 1017);
    EXPECT_EQ(c.item, prefsComboSel(sheet, 1004)) << "Automatic unticked";
    prefsClick(sheet, IDOK);
    ASSERT_TRUE(prefsGone(sheet));
    EXPECT_EQ(0, regInt(HKEY_CURRENT_USER, settings, "3f9", 99));
    EXPECT_EQ(c.stored, regInt(HKEY_CURRENT_USER, settings, "3ec", 99));
  }
  EXPECT_EQ(0, app.closeAndWait());
}

TEST(PagoraPrefsTest, LookAppliesAtOnceAndCancelKeepsIt) {
  Pagora app = freshStart(dataFile("control/find.pdf"));
  HWND frame = nullptr;
  RECT area;
  ASSERT_NE(nullptr, openedView(app, &frame, &area));
  // The view's margin left of the page: the look's view background.
  auto margin = [&] { return screenPixels(RECT{area.left + 2, area.top + 40, area.left + 3, area.top + 41})[0]; };
  EXPECT_EQ(0x3A3A3Au, margin()) << "Office 2007 black";

  // A click on the page-size field of the status bar: the Units page first.
  std::vector<HWND> bars = childrenOfClass(frame, STATUSCLASSNAMEA);
  ASSERT_EQ(1u, bars.size());
  RECT pane{};
  std::vector<char> bytes = remoteAnswer(bars[0], SB_GETRECT, 2, sizeof pane);
  ASSERT_EQ(sizeof pane, bytes.size());
  std::memcpy(&pane, bytes.data(), sizeof pane);
  ASSERT_GT(pane.right - pane.left, 8);
  EXPECT_TRUE(waitFor([&] { return statusText(frame, 2).find(" x ") != std::string::npos; })) << "the page size";
  prefsRealClick(screenPoint(bars[0], (pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2));
  HWND sheet = app.window("#32770", "Preferences", hangLimit);
  ASSERT_NE(nullptr, sheet);
  EXPECT_TRUE(IsWindowVisible(prefsControl(sheet, 1007)));
  EXPECT_FALSE(IsWindowVisible(prefsControl(sheet, 1013)));
  prefsClick(sheet, IDCANCEL);
  ASSERT_TRUE(prefsGone(sheet));

  sheet = prefsOpenSheet(app, ID_PREFERENCES, "Preferences");
  ASSERT_NE(nullptr, sheet);
  HWND button = prefsControl(sheet, 1000);
  ASSERT_NE(nullptr, button);
  prefsRealClick(prefsCentre(button));
  HWND menu = app.window("#32768", nullptr, hangLimit);
  ASSERT_NE(nullptr, menu) << "the look menu opens";
  RECT mr;
  GetWindowRect(menu, &mr);
  // "Office &XP", the second of nine items.
  prefsRealClick(POINT{(mr.left + mr.right) / 2, mr.top + (mr.bottom - mr.top) * 3 / 18});
  EXPECT_EQ("Office &XP", waitForText([&] { return prefsText(button); }, "Office &XP"));
  EXPECT_EQ(216, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "ApplicationLook", 0))
      << "nothing changes before Apply";
  prefsClick(sheet, prefsApply);
  EXPECT_EQ(211, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "ApplicationLook", 0));
  uint32_t workspace = GetSysColor(COLOR_APPWORKSPACE);
  uint32_t want = (workspace & 0xFF) << 16 | (workspace & 0xFF00) | (workspace >> 16 & 0xFF);
  // At once: the repaint the Apply asked for, as soon as the screen shows it.
  uint32_t shown = 0;
  EXPECT_TRUE(waitFor([&] { return (shown = margin()) == want; })) << "the view takes the new look at once: " << shown;
  prefsClick(sheet, IDCANCEL);
  ASSERT_TRUE(prefsGone(sheet));
  EXPECT_EQ(want, margin()) << "Cancel keeps the applied look";
  EXPECT_EQ(211, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Workspace", "ApplicationLook", 0));

  // A look up to Visual Studio 2005: the sheets show tabs.
  sheet = prefsOpenSheet(app, ID_PREFERENCES, "Preferences");
  ASSERT_NE(nullptr, sheet);
  EXPECT_EQ("SysTabControl32", prefsClass(GetDlgItem(sheet, prefsNav)));
  EXPECT_EQ("Office &XP", prefsText(prefsControl(sheet, 1000)));
  saveShot(sheet, "preferences-tabs");
  prefsClick(sheet, IDCANCEL);
  ASSERT_TRUE(prefsGone(sheet));
  EXPECT_EQ(0, app.closeAndWait());
}

TEST(PagoraPrefsTest, SettingsFileGivesNewDocumentsTheirLayoutAndZoom) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + "pagora-prefs-ini";
  CreateDirectoryA(folder.c_str(), nullptr);
  const struct {
    const char* ini;
    bool automatic;
    int layout, zoom;  // "384", "385" after the document closed
    int factor;        // "386" (0: not checked)
  } cases[] = {
      {"[Default]\r\nZoom=fitwidth\r\nLayout=TwoUpPage,Continuous\r\n", true, 6, -2, 0},
      // No section "Default": the last closed document's.
      {"[General]\r\nZoom=FitPage\r\n", true, 0x15, -3, 0},
      // Automatic layout off and no layout or zoom of its own stored: single
      // page, continuous, both gaps, at 100 % (an explicit zoom once shown).
      {"[Default]\r\nZoom=fitwidth\r\nLayout=TwoUpPage,Continuous\r\n", false, 53, 0, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    freshProfile(false);
    setRegInt("384", 0x15);
    setRegInt("385", -3);
    if (!c.automatic) setRegInt("3f9", 0);
    std::ofstream(folder + "\\Pagora.ini", std::ios::binary) << c.ini;
    Pagora app("\"" + winPath(data + "/control/find.pdf") + "\"", folder.c_str());
    HWND frame = nullptr;
    ASSERT_NE(nullptr, openedView(app, &frame));
    EXPECT_EQ(0, app.closeAndWait());
    EXPECT_EQ(c.layout, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Settings", "384", 0));
    EXPECT_EQ(c.zoom, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Settings", "385", 0));
    if (c.factor) {
      EXPECT_EQ(c.factor, regInt(HKEY_CURRENT_USER, std::string(profileKey) + "\\Settings", "386", 0));
    }
  }
  DeleteFileA((folder + "\\Pagora.ini").c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(PagoraPrefsTest, PropertiesOfPlainAndEncryptedDocuments) {
  const struct {
    const char* file;
    const char* method;
    const char* level;
    const char* printing;
    bool resolutionShown;
  } cases[] = {
      {"props-plain.pdf", "No", "No", "Allowed", true},
      {"props-rc4-40.pdf", "Password Security", "40-bit RC4", "Allowed", true},
      {"props-aes-128.pdf", "Password Security", "128-bit AES", "Allowed", true},
      {"props-noprint.pdf", "Password Security", "128-bit RC4", "Not Allowed", false},
      // The file key's length: 16 bytes from a crypt filter, 5 from /Length 44.
      {"props-rc4-cf-128.pdf", "Password Security", "128-bit RC4", "Allowed", true},
      {"props-rc4-44.pdf", "Password Security", "40-bit RC4", "Allowed", true},
  };
  std::vector<std::string> dropped;
  for (const auto& c : cases) dropped.push_back(winPath(data + "/properties/" + c.file));
  Pagora app = freshStart(winPath(data + "/security/plain.pdf"));  // no information dictionary
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  ASSERT_TRUE(dropFiles(frame, dropped));
  std::vector<HWND> clients = childrenOfClass(frame, "MDIClient");
  ASSERT_EQ(1u, clients.size());
  std::vector<HWND> windows;
  const size_t documents = sizeof cases / sizeof cases[0] + 1;
  waitFor([&] { return (windows = documentWindows(frame)).size() >= documents; });
  ASSERT_EQ(documents, windows.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The document's window made active, as a click on its tab does.
    HWND window = nullptr;
    for (HWND w : windows)
      if (prefsText(w).find(c.file) != std::string::npos) window = w;
    ASSERT_NE(nullptr, window);
    SendMessageA(clients[0], WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
    // Zoomed to 200%: the page size stays in points.
    SendMessageA(frame, WM_COMMAND, ID_ACTUAL_SIZE, 0);
    SendMessageA(frame, WM_COMMAND, ID_ZOOM_IN, 0);
    HWND sheet = prefsOpenSheet(app, ID_PROPERTIES, "Document Properties");
    ASSERT_NE(nullptr, sheet);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDOK))) << "the sheet closes through Cancel";
    EXPECT_EQ(nullptr, GetDlgItem(sheet, prefsApply));
    const std::map<int, std::string> description = {
        {1016, "Properties Test"}, {1019, "Pindle Tester"},       {1020, "Fonts and security"},
        {1021, "pdf, fonts"},      {1009, "2026.12.13 10:15:00"}, {1010, "2026.12.13 11:16:00"},
        {1008, "make-properties.py"}, {1004, "pdfgen"},           {1032, "8.50 x 11.00 in"},
        {1034, "2"}};
    for (auto& d : description) EXPECT_EQ(d.second, prefsText(prefsControl(sheet, d.first))) << d.first;
    EXPECT_EQ(std::string(c.file) == "props-aes-128.pdf" ? "1.6" : "1.4", prefsText(prefsControl(sheet, 1011)));

    prefsShowPage(sheet, 1);
    EXPECT_EQ("No", prefsText(prefsControl(sheet, 1035)));
    EXPECT_EQ("No", prefsText(prefsControl(sheet, 1036)));
    EXPECT_EQ(c.method, prefsText(prefsControl(sheet, 1045)));
    EXPECT_EQ(c.level, prefsText(prefsControl(sheet, 1037)));
    EXPECT_EQ(c.printing, prefsText(prefsControl(sheet, 1038)));
    EXPECT_EQ(c.resolutionShown, IsWindowVisible(prefsControl(sheet, 1044)) != 0);
    EXPECT_EQ(c.resolutionShown, IsWindowVisible(prefsControl(sheet, 1244)) != 0) << "its label too";
    for (int id : {1039, 1040, 1041, 1042, 1043}) EXPECT_EQ("Allowed", prefsText(prefsControl(sheet, id))) << id;
    saveShot(sheet, std::string("security-") + c.file);

    prefsShowPage(sheet, 2);
    HWND tree = prefsFinishedFontTree(sheet, hangLimit);
    ASSERT_NE(nullptr, tree);
    std::vector<HTREEITEM> items;
    std::vector<std::string> fonts = prefsTreeTexts(tree, nullptr, &items);
    ASSERT_EQ(3u, fonts.size());
    EXPECT_EQ("Arial (Embedded Subset)", fonts[0]);
    EXPECT_EQ("Helvetica", fonts[1]);
    EXPECT_EQ("Sub (Subset)", fonts[2]);
    std::vector<std::string> arial = prefsTreeTexts(tree, items[0]);
    ASSERT_EQ(2u, arial.size());
    EXPECT_EQ("Type: TrueType", arial[0]);
    EXPECT_EQ(0u, arial[1].rfind("Encoding: ", 0));
    std::vector<std::string> helvetica = prefsTreeTexts(tree, items[1]);
    ASSERT_EQ(4u, helvetica.size()) << "the standard font is drawn from a file of the program";
    EXPECT_EQ("Type: Type1", helvetica[0]);
    EXPECT_EQ(0u, helvetica[2].rfind("Actual Font: ", 0));
    EXPECT_EQ("Actual Font Type: Type1", helvetica[3]);
    EXPECT_NE(0u, SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(items[0]), TVIS_EXPANDED) &
                      TVIS_EXPANDED)
        << "each font is expanded";
    saveShot(sheet, std::string("fonts-") + c.file);
    prefsClick(sheet, IDCANCEL);
    EXPECT_TRUE(prefsGone(sheet));
  }
  // Without document information the description page refuses: the sheet
  // opens at the security page, which works.
  for (HWND w : windows)
    if (prefsText(w).find("plain.pdf") == 0) SendMessageA(clients[0], WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w), 0);
  HWND sheet = prefsOpenSheet(app, ID_PROPERTIES, "Document Properties");
  ASSERT_NE(nullptr, sheet);
  EXPECT_EQ(1, (int)SendMessageA(GetDlgItem(sheet, prefsNav), LB_GETCURSEL, 0, 0));
  EXPECT_EQ("No", prefsText(prefsControl(sheet, 1045)));
  EXPECT_TRUE(IsWindowVisible(prefsControl(sheet, 1045)));
  prefsClick(sheet, IDCANCEL);
  EXPECT_TRUE(prefsGone(sheet));
  EXPECT_EQ(0, app.closeAndWait());
}

// Cancel while the fonts page fills, over and over: the sheet closes at
// once, nothing hangs and the viewer answers. Ten runs here; the release
// check runs a hundred (PG_PROPERTIES_CYCLES=100).
TEST(PagoraPrefsTest, ClosingTheSheetWhileFontsAreGatheredNeverHangs) {
  Pagora app = freshStart(dataFile("properties/many-fonts.pdf"));
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  int runs = 10;
  if (const char* n = std::getenv("PG_PROPERTIES_CYCLES")) runs = std::atoi(n) > 0 ? std::atoi(n) : runs;
  int midway = 0;
  DWORD t0 = GetTickCount();
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    HWND sheet = prefsOpenSheet(app, ID_PROPERTIES, "Document Properties");
    ASSERT_NE(nullptr, sheet);
    prefsShowPage(sheet, 2);
    HWND tree = prefsControl(sheet, 1046);
    // Cancel after a varying number of fonts.
    LRESULT want = (run * 7) % 60;
    for (int i = 0; i < 500 && SendMessageA(tree, TVM_GETCOUNT, 0, 0) < want * 3; ++i) Sleep(2);
    midway += IsWindowVisible(prefsControl(sheet, 1047)) != 0;
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    bool gone = prefsGone(sheet);
    if (!gone) saveShot(GetDesktopWindow(), "hang");
    ASSERT_TRUE(gone) << "the sheet closes";
    DWORD_PTR answer = 0;
    ASSERT_NE(0, SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_BLOCK, hangLimit, &answer)) << "the viewer answers";
  }
  std::printf("%d open-and-close runs of the properties sheet, %d closed while gathering: %lu ms\n", runs, midway,
              (unsigned long)(GetTickCount() - t0));
  EXPECT_GT(midway, 0);
  // The whole listing once: every font, the line hidden at the end.
  HWND sheet = prefsOpenSheet(app, ID_PROPERTIES, "Document Properties");
  ASSERT_NE(nullptr, sheet);
  prefsShowPage(sheet, 2);
  HWND tree = prefsFinishedFontTree(sheet, 60000);
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(1600 * 3, (int)SendMessageA(tree, TVM_GETCOUNT, 0, 0));
  prefsClick(sheet, IDCANCEL);
  EXPECT_TRUE(prefsGone(sheet));
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
