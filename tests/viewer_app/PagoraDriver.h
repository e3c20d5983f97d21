// Pagora.exe driven from a test program on the test display: starting it,
// finding its windows, reading the screen, the registry and its memory.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shlobj.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Win32Printer.h"
#include "tests/support/Win32Screen.h"
#include "tests/support/Win32Windows.h"
#include "viewer/app/AppResources.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"

namespace pagoratest {

using namespace viewctl;

inline const std::string exe = std::string(PG_BINARY_DIR) + "/bin/Pagora.exe";
inline const std::string data = std::string(PG_TEST_DATA_DIR);
inline const char* profileKey = "Software\\Pindle\\Reader\\2.2";

// How long a test waits for a state before it gives up: long enough for a
// loaded two-core machine. A state that comes ends the wait at once.
inline constexpr DWORD hangLimit = 30000;

inline void releaseHeldModifiers();

inline std::string winPath(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

class Pagora {
 public:
  // cwd: the current folder of the viewer (where it reads .\Pagora.ini);
  // null for the test's own.
  explicit Pagora(const std::string& args, const char* cwd = nullptr) {
    std::string line = "\"" + winPath(exe) + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // Wine once refused a start right after the previous viewer had ended:
    // a few tries, and the last error kept for the message.
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      if (attempt) Sleep(200);
      started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, cwd, &si, &pi_) != 0;
      if (!started_) startError_ = GetLastError();
    }
  }
  Pagora(const Pagora&) = delete;
  Pagora& operator=(const Pagora&) = delete;
  DWORD startError() const { return startError_; }
  ~Pagora() {
    releaseHeldModifiers();
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      if (HWND f = frame(0)) PostMessageA(f, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(pi_.hProcess, 10000) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 9);
    }
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  bool started() const { return started_; }
  // The viewer's process (every access: its memory, its objects).
  HANDLE process() const { return pi_.hProcess; }
  // A top-level window of this process with the class (and title: one
  // ending in "*" matches by its beginning), waiting up to ms.
  HWND window(const char* cls, const char* title, DWORD ms, HWND except = nullptr) {
    return pgwin::findTopWindow(pi_.dwProcessId, cls, title, ms, except);
  }
  HWND frame(DWORD ms = hangLimit) { return window("fwWindow", "Pindle Reader*", ms); }
  // Exit code after the frame was asked to close; -1 on a time-out.
  int closeAndWait() {
    if (HWND f = frame(0)) PostMessageA(f, WM_CLOSE, 0, 0);
    return waitExit();
  }
  int waitExit(DWORD ms = hangLimit) {
    if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return (int)code;
  }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
  DWORD startError_ = 0;
};

inline std::vector<HWND> childrenOfClass(HWND parent, const char* cls) {
  struct Find {
    const char* cls;
    std::vector<HWND> found;
  } f{cls, {}};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM lp) -> BOOL {
        Find* f = reinterpret_cast<Find*>(lp);
        char name[64];
        GetClassNameA(w, name, sizeof name);
        if (lstrcmpiA(name, f->cls) == 0) f->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

// The document windows of a frame: the MDI client's own children.
inline std::vector<HWND> documentWindows(HWND frame) {
  std::vector<HWND> out;
  std::vector<HWND> clients = childrenOfClass(frame, "MDIClient");
  if (clients.empty()) return out;
  for (HWND w = GetWindow(clients[0], GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) out.push_back(w);
  return out;
}

using pgwin::screenPixels;

inline bool light(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200; }

// The control's client area once a page shows in it (a thirtieth of it
// light); a test that needs the whole page waits for what it compares (a
// loaded machine may paint the last slices later).
inline std::vector<uint32_t> waitForPage(HWND control, RECT* area) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < hangLimit; Sleep(50)) {
    RECT r;
    GetClientRect(control, &r);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&r), 2);
    std::vector<uint32_t> px = screenPixels(r);
    size_t n = 0;
    for (uint32_t p : px) n += light(p);
    if (r.right > r.left && n * 30 > px.size()) {
      Sleep(200);  // the last slices, mostly
      *area = r;
      return screenPixels(r);
    }
  }
  *area = RECT{};
  return {};
}

using pgwin::bitmapPixels;

inline int regInt(HKEY root, const std::string& key, const char* name, int fallback) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return fallback;
  DWORD v = 0, size = sizeof v, type = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS && type == REG_DWORD ? (int)v : fallback;
}

inline std::string regText(HKEY root, const std::string& key, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "(no key)";
  char v[1024] = "";
  DWORD size = sizeof v - 1, type = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(v), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(v) : "(none)";
}

inline void setRegText(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), (DWORD)value.size() + 1);
  RegCloseKey(k);
}

inline void setRegInt(const char* name, int value) {
  HKEY k;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(profileKey) + "\\Settings").c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &k, nullptr));
  DWORD v = (DWORD)value;
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
}

// A fresh profile that does not ask about the default viewer.
inline void freshProfile(bool askDefaultViewer) {
  RegDeleteTreeA(HKEY_CURRENT_USER, profileKey);
  if (!askDefaultViewer) setRegInt("3f1", 0);
}

// A file of the test data ("control/find.pdf") as a Windows path.
inline std::string dataFile(const std::string& file) { return winPath(data + "/" + file); }

// The viewer on a fresh profile that does not ask about the default
// viewer, with one document (a Windows path).
inline Pagora freshStart(const std::string& document) {
  freshProfile(false);
  return Pagora("\"" + document + "\"");
}

inline size_t processMemory(HANDLE process) {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  return K32GetProcessMemoryInfo(process, &c, sizeof c) ? c.PagefileUsage : 0;
}

// The text of a window of another process, edit boxes included (WM_GETTEXT
// is carried across processes; GetWindowText would give only a caption).
inline std::string windowText(HWND w) {
  int n = (int)SendMessageA(w, WM_GETTEXTLENGTH, 0, 0);
  std::string s((size_t)(n > 0 ? n : 0) + 1, '\0');
  n = (int)SendMessageA(w, WM_GETTEXT, (WPARAM)s.size(), reinterpret_cast<LPARAM>(&s[0]));
  s.resize((size_t)(n > 0 ? n : 0));
  return s;
}

// Sends a message whose answer the target writes through its lParam (a
// control message above WM_USER, which is not carried across processes):
// the memory lives in the target process and comes back as bytes.
inline std::vector<char> remoteAnswer(HWND w, UINT msg, WPARAM wParam, size_t size, LRESULT* result = nullptr) {
  std::vector<char> out;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return out;
  void* remote = VirtualAllocEx(p, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote) {
    LRESULT r = SendMessageA(w, msg, wParam, reinterpret_cast<LPARAM>(remote));
    if (result) *result = r;
    out.resize(size);
    SIZE_T got = 0;
    if (!ReadProcessMemory(p, remote, out.data(), size, &got)) out.clear();
    VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  }
  CloseHandle(p);
  return out;
}

// The text of a pane of a status bar of another process.
inline std::string statusPaneText(HWND statusBar, int pane) {
  size_t n = LOWORD(SendMessageA(statusBar, SB_GETTEXTLENGTHA, (WPARAM)pane, 0));
  std::vector<char> text = remoteAnswer(statusBar, SB_GETTEXTA, (WPARAM)pane, n + 1);
  if (text.empty()) return "(unreadable)";
  text.back() = 0;
  return text.data();
}

// A window's rectangle on the screen.
inline RECT windowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

// Whether two rectangles share some area.
inline bool overlaps(const RECT& a, const RECT& b) {
  RECT i;
  return IntersectRect(&i, &a, &b) != 0;
}

// A toolbar button's rectangle in the toolbar's client coordinates.
inline RECT toolbarButtonRect(HWND toolbar, UINT command) {
  RECT r{};
  std::vector<char> bytes = remoteAnswer(toolbar, TB_GETRECT, command, sizeof r);
  if (bytes.size() == sizeof r) std::memcpy(&r, bytes.data(), sizeof r);
  return r;
}

// The window holding the keyboard focus in the thread of w, waiting up to
// ms for want.
inline HWND focusOf(HWND w, HWND want, DWORD ms = hangLimit) {
  DWORD thread = GetWindowThreadProcessId(w, nullptr);
  DWORD start = GetTickCount();
  HWND focus = nullptr;
  do {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(thread, &info)) focus = info.hwndFocus;
    if (focus == want) break;
    Sleep(20);
  } while (GetTickCount() - start < ms);
  return focus;
}

// The first child of a window whose control identifier is id and whose
// class is cls.
inline HWND childWithId(HWND parent, const char* cls, int id) {
  for (HWND w : childrenOfClass(parent, cls))
    if (GetDlgCtrlID(w) == id) return w;
  return nullptr;
}

// The frame's one document control once its first page is painted (its
// screen rectangle in `area`), or nullptr; the frame goes to `frameOut`.
inline HWND openedView(Pagora& app, HWND* frameOut, RECT* area = nullptr) {
  HWND frame = app.frame();
  *frameOut = frame;
  if (!frame) return nullptr;
  std::vector<HWND> controls = childrenOfClass(frame, "ZPdfView");
  if (controls.size() != 1) return nullptr;
  RECT shown;
  if (waitForPage(controls[0], &shown).empty()) return nullptr;
  if (area) *area = shown;
  return controls[0];
}

// The pages pane and its thumbnail window (id 110), the pane beside the
// bookmarks pane (the one with the outline tree) in their group; false
// when the frame has not one outline tree.
inline bool findThumbnailGrid(HWND frame, HWND* pane, HWND* grid) {
  std::vector<HWND> trees = childrenOfClass(frame, "SysTreeView32");
  if (trees.size() != 1) return false;
  HWND bookmarks = GetParent(trees[0]), group = GetParent(bookmarks);
  for (HWND w = GetWindow(group, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w != bookmarks && GetDlgItem(w, 110)) *pane = w, *grid = GetDlgItem(w, 110);
  return *grid != nullptr;
}

// The page the view shows most of, waiting up to ms for `want` (a loaded
// machine).
inline int shownPage(HWND control, int want, DWORD ms = hangLimit) {
  int page = 0;
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(20)) {
    page = (int)SendMessageA(control, msgLargestVisiblePage, 0, 0);
    if (page == want) break;
  }
  return page;
}

// A command sent to the frame `times` times (sent: it has run on return),
// then the page the view shows, waiting for `want`.
inline int pageAfterCommand(HWND frame, HWND control, int id, int want, int times = 1) {
  for (int i = 0; i < times; ++i) SendMessageA(frame, WM_COMMAND, (WPARAM)id, 0);
  return shownPage(control, want);
}

// Waits up to ms for a condition, polling every 20 ms.
template <class Pred>
bool waitFor(Pred pred, DWORD ms = hangLimit) {
  DWORD start = GetTickCount();
  for (;;) {
    if (pred()) return true;
    if (GetTickCount() - start >= ms) return pred();
    Sleep(20);
  }
}

// A text once it equals want, or the last one read after ms (a loaded
// machine is slow). Indicators are updated when the viewer's queue runs
// empty, so commands reach the frame by posted messages.
template <class Read>
std::string waitForText(Read read, const std::string& want, DWORD ms = hangLimit) {
  std::string got;
  waitFor([&] { return (got = read()) == want; }, ms);
  return got;
}

// Waits up to ms for a window to go away (a dialog closed by its button).
inline bool waitClosed(HWND w, DWORD ms = hangLimit) {
  return waitFor([&] { return !IsWindow(w); }, ms);
}

// The text of the viewer's message box with this caption, closed by OK;
// "(no message)" when none comes.
inline std::string takeMessage(Pagora& app, const char* caption = "Pindle Reader") {
  HWND box = app.window("#32770", caption, hangLimit);
  if (!box) return "(no message)";
  char text[512] = "";
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  waitClosed(box);
  return text;
}

// A command sent to a window of the viewer and run to its end on a thread
// of the test, while `answer` deals with the dialogs it opens: the text of
// a message box the viewer showed meanwhile (closed by OK, so that the
// command can end), or "" when the command ended without one.
template <class Answer>
std::string commandMessage(Pagora& app, HWND target, UINT id, Answer answer) {
  std::atomic<bool> done{false};
  std::thread run([&] {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(target, WM_COMMAND, id, 0, SMTO_NORMAL, 3 * hangLimit, &r);
    done = true;
  });
  answer();
  std::string text;
  waitFor([&] {
    if (done) return true;
    if (app.window("#32770", "Pindle Reader", 0)) text = takeMessage(app);
    return !text.empty();
  });
  run.join();
  return text;
}
inline std::string commandMessage(Pagora& app, HWND target, UINT id) {
  return commandMessage(app, target, id, [] {});
}

// A menu popup as the screen shows it: its rows of text (each a run of
// pixel rows with dark pixels right of the check column, underlines
// included; a selected row, light on blue, is none), whether a dark check
// mark stands beside each, and the first pixel row of the selection's blue
// (-1: none). Empty rows while the popup cannot be read.
struct ScreenMenu {
  std::vector<std::pair<int, int>> rows;  // first and last pixel row
  std::vector<bool> checked;
  int selectedTop = -1;
};
inline bool darkPixel(uint32_t p) { return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100; }
inline ScreenMenu readScreenMenu(HWND popup) {
  ScreenMenu m;
  RECT r;
  GetWindowRect(popup, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> px = screenPixels(r);
  if (w <= 16 || h <= 4 || px.size() < (size_t)w * h) return m;
  const int checkRight = 13;
  auto darkIn = [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      if (darkPixel(px[(size_t)y * w + x])) return true;
    return false;
  };
  for (int y = 2; y < h - 2; ++y) {
    if (darkIn(y, checkRight, w - 4)) {
      // A mnemonic's underline a row or two below its text is the same row.
      if (m.rows.empty() || m.rows.back().second < y - 3) m.rows.push_back({y, y});
      m.rows.back().second = y;
    }
    uint32_t mid = px[(size_t)y * w + w / 2];
    if (m.selectedTop < 0 && (mid & 0xFF) > 150 && ((mid >> 16) & 0xFF) < 120) m.selectedTop = y;
  }
  for (const auto& row : m.rows) {
    bool check = false;
    for (int y = std::max(2, row.first - 3); y <= std::min(h - 3, row.second + 3) && !check; ++y)
      check = darkIn(y, 2, checkRight);
    m.checked.push_back(check);
  }
  return m;
}

// A text of the frame's status bar (pane 0 messages, 1 page, 2 page size).
inline std::string statusText(HWND frame, int pane) {
  std::vector<HWND> bars = childrenOfClass(frame, STATUSCLASSNAMEA);
  return bars.empty() ? "(no status bar)" : statusPaneText(bars[0], pane);
}

// A dialog answered as a user does: text typed into its box `item`, then
// OK; waits for it to close.
inline void answerDialog(HWND dialog, int item, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, item), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  waitClosed(dialog);
}

// The file name box of a save dialog (the system's or Wine's layout).
inline HWND fileNameBox(HWND dialog) {
  for (int id : {0x480, 0x47C})
    if (HWND w = GetDlgItem(dialog, id)) {
      char cls[32] = "";
      GetClassNameA(w, cls, sizeof cls);
      if (lstrcmpiA(cls, "Edit") == 0) return w;
      if (HWND inner = FindWindowExA(w, nullptr, "Edit", nullptr)) return inner;
    }
  std::vector<HWND> edits = childrenOfClass(dialog, "Edit");
  for (HWND e : edits)
    if (IsWindowVisible(e)) return e;
  return nullptr;
}

// Runs xdotool on the display's X server with the given arguments and
// waits until it has ended (Wine starts a Unix program without a handle to
// wait on: the shell leaves xdotool's status in a file). False when it
// failed or did not end in time.
inline bool xdotool(const std::string& args) {
  static std::atomic<int> serial{0};
  char display[64] = "";
  GetEnvironmentVariableA("DISPLAY", display, sizeof display);
  std::string mark = "/tmp/pgdriver-xdotool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  std::string markWin = "Z:" + winPath(mark);
  DeleteFileA(markWin.c_str());
  // Wine hands the X display to Unix programs only when told.
  std::string cmd = "Z:\\usr\\bin\\env DISPLAY=" + std::string(display) + " /bin/sh -c \"/usr/bin/xdotool " + args +
                    "; echo $? > " + mark + ".tmp && mv " + mark + ".tmp " + mark + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  std::string status;
  for (DWORD start = GetTickCount(); GetTickCount() - start < hangLimit; Sleep(10)) {
    if (FILE* f = std::fopen(markWin.c_str(), "rb")) {
      char line[16] = "";
      if (std::fgets(line, sizeof line, f)) status = line;
      std::fclose(f);
      break;
    }
  }
  DeleteFileA(markWin.c_str());
  return status.rfind("0", 0) == 0;
}

// The modifiers the driver holds on the X server (sendKey), let go when a
// viewer started by the test ends: a test that stops between a press and
// its release leaves no key down for the next.
inline std::vector<WORD>& xHeldModifiers() {
  static std::vector<WORD> held;
  return held;
}
inline void sendKey(WORD vk, bool up);
inline void releaseHeldModifiers() {
  std::vector<WORD> held = xHeldModifiers();
  for (WORD vk : held) sendKey(vk, true);
}

// The name xdotool gives a modifier key, or nullptr for other keys.
inline const char* xModifierName(WORD vk) {
  switch (vk) {
    case VK_CONTROL: return "ctrl";
    case VK_SHIFT: return "shift";
    case VK_MENU: return "alt";
    default: return nullptr;
  }
}

// Input as a user makes it: the system's input queue, so the window under
// the pointer gets the clicks (and activation and focus) and the focused
// window the keys.
//
// A modifier goes down and up on the X server instead. Input sent to the
// system's queue never reaches the X server, and under Wine a window's
// thread sets the modifiers' state to the X server's whenever it takes
// the crossing events of a pointer move or a change of the X focus (late,
// on a loaded machine): a modifier sent only to the queue could be lost
// between its press and the click or key it modifies. Held on the X
// server, it reaches the window holding the X focus as Wine's own
// keyboard input, and every later reset finds it as it is. The press
// waits until Wine has taken it (a thread that took the key has taken the
// crossing events before it); if Wine never does (the X focus in no
// window of Wine's), it goes to the queue too.
inline void sendKey(WORD vk, bool up) {
  if (const char* name = xModifierName(vk)) {
    bool sent = xdotool(std::string(up ? "keyup " : "keydown ") + name);
    std::vector<WORD>& held = xHeldModifiers();
    held.erase(std::remove(held.begin(), held.end(), vk), held.end());
    if (!up) held.push_back(vk);
    EXPECT_TRUE(sent) << "xdotool could not " << (up ? "release " : "press ") << name;
    auto taken = [&] { return ((GetAsyncKeyState(vk) & 0x8000) != 0) != up; };
    if (sent) {
      DWORD start = GetTickCount();
      while (!taken() && GetTickCount() - start < 5000) Sleep(10);
    }
    if (taken()) return;
    std::printf("the X server's %s %s did not reach Wine: sent to the input queue\n", name, up ? "release" : "press");
  }
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}
inline void pressKey(WORD vk) {
  sendKey(vk, false);
  sendKey(vk, true);
}
inline void sendMouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
}
// Where the driver last sent the pointer.
inline POINT sentPointer{};
// A pointer event that carries its own place (an absolute move over the
// primary screen), so that its buttons go down and up there. Under Wine
// the program under the pointer takes every SetCursorPos as a move of its
// own when the X server's notice of it reaches it, late on a loaded
// machine, and puts the pointer back there meanwhile: a button sent
// without a place, or a place read back from the system, may be one of
// those earlier places.
inline void sendMouseAt(POINT at, DWORD flags = 0) {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  at.x = std::clamp<LONG>(at.x, 0, w - 1);
  at.y = std::clamp<LONG>(at.y, 0, h - 1);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = (at.x * 65536 + w - 1) / w;  // the first unit that maps onto the pixel
  in.mi.dy = (at.y * 65536 + h - 1) / h;
  in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
  sentPointer = at;
}
// Puts the pointer at a screen point for the next button: the window
// under it has answered a message after the move, so it has taken the
// move (and set its cursor zone or hot item) before the button comes.
inline void pointerTo(POINT at) {
  for (int i = 0; i < 2; ++i) {
    SetCursorPos(at.x, at.y);
    if (HWND w = WindowFromPoint(at)) SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, hangLimit, nullptr);
  }
  sendMouseAt(at);
}
// A left click at a screen point, with Ctrl held when asked (on the X
// server, see sendKey) once the pointer is there.
inline void clickAt(POINT screen, bool ctrl = false) {
  pointerTo(screen);
  if (ctrl) sendKey(VK_CONTROL, false);
  sendMouseAt(screen, MOUSEEVENTF_LEFTDOWN);
  sendMouseAt(screen, MOUSEEVENTF_LEFTUP);
  if (ctrl) sendKey(VK_CONTROL, true);
}
// A right click at a screen point (a context menu).
inline void rightClickAt(POINT screen) {
  pointerTo(screen);
  sendMouseAt(screen, MOUSEEVENTF_RIGHTDOWN);
  sendMouseAt(screen, MOUSEEVENTF_RIGHTUP);
}
// The pointer moved from where the driver sent it last to a screen point
// in `steps` moves, as a hand moves it.
inline void movePointer(POINT to, int steps) {
  POINT from = sentPointer;
  for (int i = 1; i <= steps; ++i) {
    sendMouseAt({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    Sleep(10);
  }
}
// Whether the thread of the window at a screen point holds the mouse (a
// drag or a move or size loop has begun there).
inline bool mouseHeldAt(POINT at) {
  HWND w = WindowFromPoint(at);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return w && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) &&
         (info.hwndCapture || (info.flags & GUI_INMOVESIZE));
}
// A left-button drag between screen points in `steps` moves; `during`
// runs before the button goes up (moving the pointer, if at all, by
// movePointer: the button goes up where the driver sent it last). The
// pointer leaves once the press has begun the drag, so that no move goes
// to the windows it passes over.
template <class During>
void dragFromTo(POINT from, POINT to, int steps, During during) {
  pointerTo(from);  // the window under the pointer sets its cursor zone
  sendMouseAt(from, MOUSEEVENTF_LEFTDOWN);
  waitFor([&] { return mouseHeldAt(from); });
  movePointer(to, steps);
  during();
  sendMouseAt(sentPointer, MOUSEEVENTF_LEFTUP);
}
// A double-click of the left button at a point (after a pause, so that an
// earlier press does not make it a triple).
inline void doubleClickAt(POINT at) {
  Sleep(600);
  pointerTo(at);
  for (int i = 0; i < 2; ++i) {
    sendMouseAt(at, MOUSEEVENTF_LEFTDOWN);
    sendMouseAt(at, MOUSEEVENTF_LEFTUP);
  }
}
inline void dragFromTo(POINT from, POINT to, int steps = 8) {
  dragFromTo(from, to, steps, [] {});
}
// A client point of a window in screen coordinates.
inline POINT screenPoint(HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  return p;
}

// Shows the pages pane's grid with a click on its "Pages" tab, second at
// the bottom of the panes' group.
inline bool showThumbnailGrid(HWND frame, HWND grid) {
  if (!waitFor([&] { return GetForegroundWindow() == frame; })) return false;
  HWND group = GetParent(GetParent(grid));
  RECT gr;
  GetClientRect(group, &gr);
  clickAt(screenPoint(group, 100, gr.bottom - 11));
  return waitFor([&] { return IsWindowVisible(grid) != 0; });
}

// Files dropped on the frame as the shell hands them over: the drop's block
// (the names one after another, an empty one at the end) written into the
// viewer's memory, where it stays. False when it could not be handed over.
inline bool dropFiles(HWND frame, const std::vector<std::string>& files) {
  std::vector<char> block(sizeof(DROPFILES), 0);
  for (const std::string& f : files) block.insert(block.end(), f.c_str(), f.c_str() + f.size() + 1);
  block.push_back(0);
  reinterpret_cast<DROPFILES*>(block.data())->pFiles = sizeof(DROPFILES);
  DWORD pid = 0;
  GetWindowThreadProcessId(frame, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return false;
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT, PAGE_READWRITE);
  bool ok = remote && WriteProcessMemory(process, remote, block.data(), block.size(), nullptr) &&
            PostMessageA(frame, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
  if (remote && !ok) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return ok;
}

// A printer for print dialogs of the viewer: Wine's PostScript driver with
// a small card-sized description, its port a file in the temporary folder
// (named `port`), made the default printer unless asked otherwise.
// Installed once per prefix; false when Wine's driver cannot be had.
inline bool installTestPrinter(const char* name = "Pagora Dialog Printer", const char* port = "pgdialog-port.ps",
                               bool makeDefault = true) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const char* ppd =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PGDLG.PPD\"\n*Manufacturer: \"Pagora\"\n"
      "*Product: \"(Pagora Dialog)\"\n*PSVersion: \"(3010) 0\"\n*ModelName: \"Pagora Dialog Printer\"\n"
      "*ShortNickName: \"Pagora Dialog Printer\"\n*NickName: \"Pagora Dialog Printer\"\n"
      "*LanguageLevel: \"2\"\n*DefaultResolution: 300dpi\n"
      "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: Card\n"
      "*PageSize Card/Card: \"<</PageSize[216 288]>>setpagedevice\"\n*CloseUI: *PageSize\n"
      "*DefaultImageableArea: Card\n*ImageableArea Card/Card: \"0 0 216 288\"\n"
      "*DefaultPaperDimension: Card\n*PaperDimension Card/Card: \"216 288\"\n";
  return pgwin::installPostScriptPrinter(name, "Pagora Dialog PostScript", std::string(temp) + "pgdialog.ppd", ppd,
                                         std::string(temp) + port) &&
         (!makeDefault || SetDefaultPrinterA(name) != 0);
}

// Bytes written into the temporary folder as PREFIX-PID-NAME: the Windows
// path, or empty when they could not be written.
inline std::string writeTempFile(const std::string& prefix, const std::string& name, const std::string& bytes) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  std::string path = std::string(temp) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok ? path : std::string();
}

// With PG_VIEWER_SHOTS set (a Unix folder), what the screen shows of a
// window is saved there as NAME.bmp, to be looked at.
inline void saveShot(HWND w, const std::string& name) {
  const char* dir = std::getenv("PG_VIEWER_SHOTS");
  if (!dir || !*dir) return;
  Sleep(300);  // the last paints
  RECT r;
  GetWindowRect(w, &r);
  std::vector<uint32_t> px = screenPixels(r);
  int width = r.right - r.left, height = r.bottom - r.top;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = width;
  ih.biHeight = -height;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + DWORD(px.size() * 4);
  FILE* f = std::fopen((winPath(std::string("Z:") + dir) + "\\" + name + ".bmp").c_str(), "wb");
  if (!f) return;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&ih, sizeof ih, 1, f);
  std::fwrite(px.data(), 4, px.size(), f);
  std::fclose(f);
}

}  // namespace pagoratest
