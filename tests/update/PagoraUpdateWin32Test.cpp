// The update path of Pagora.exe end to end under Wine, against the loopback
// version server: the timer (fired by the test) shows the alert only for a
// newer version; its link extracts the updater, deletes the profile key and
// quits; the viewer's exit starts the updater with the parsed version, and
// the updater's OK starts the viewer again, whose "-d" deletes the copy.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Win32Windows.h"

namespace {

const char* kProfileKey = "Software\\Pindle\\Reader\\2.2";

std::string viewerPath() {
  std::string p = std::string(PG_BINARY_DIR) + "/bin/Pagora.exe";
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

struct Process {
  PROCESS_INFORMATION pi{};
  bool started = false;
  explicit Process(const std::string& args) {
    std::string line = "\"" + viewerPath() + "\" " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
  }
  ~Process() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  int waitExit(DWORD ms) {
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return int(code);
  }
};

// A visible top-level window whose title begins with `title`, of any
// process (pid 0) or of one, waiting up to ms.
HWND findWindow(const char* title, DWORD pid, DWORD ms) {
  return pgwin::findTopWindow(pid, nullptr, (std::string(title) + "*").c_str(), ms);
}

HWND findChild(HWND parent, int id) {
  return pgwin::findChildWindow(parent, [id](HWND w) { return GetDlgCtrlID(w) == id; });
}

std::string textOf(HWND w) {
  char buf[1024] = "";
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

void setSetting(const char* name, DWORD v) {
  HKEY k;
  std::string key = std::string(kProfileKey) + "\\Settings";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                           nullptr));
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
}

bool hasSetting(const char* name) {
  DWORD v = 0, size = sizeof v;
  std::string key = std::string(kProfileKey) + "\\Settings";
  return RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &v, &size) == ERROR_SUCCESS;
}

// A profile of its own: no default-viewer prompt, no splash, checks on; a
// marker value that only a deletion of the key removes.
void freshProfile() {
  RegDeleteTreeA(HKEY_CURRENT_USER, kProfileKey);
  setSetting("3f1", 0);
  setSetting("3f2", 0);
  setSetting("3f3", 1);
  setSetting("pg-marker", 1);
}

// How many times the version server was asked for path.
int serverHits(const std::string& server, const std::string& path) {
  std::string text;
  if (HINTERNET session = InternetOpenA("pagora-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)) {
    if (HINTERNET r = InternetOpenUrlA(session, (server + "/hits" + path).c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)) {
      char buf[32];
      DWORD n = 0;
      while (InternetReadFile(r, buf, sizeof buf, &n) && n) text.append(buf, n);
      InternetCloseHandle(r);
    }
    InternetCloseHandle(session);
  }
  return text.empty() ? -1 : std::atoi(text.c_str());
}

std::vector<std::string> updaterFolders() {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((std::string(temp) + "PagoraUpdate-*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(std::string(temp) + fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

}  // namespace

TEST(PagoraUpdate, NoAlertForTheRunningVersion) {
  std::string server = std::getenv("PG_VERSION_SERVER") ? std::getenv("PG_VERSION_SERVER") : "";
  if (server.empty()) GTEST_SKIP() << "run through with-version-server.sh";
  freshProfile();
  SetEnvironmentVariableA("PAGORA_UPDATE_ADDRESS", (server + "/v82").c_str());
  Process p("");
  ASSERT_TRUE(p.started);
  HWND frame = findWindow("Pindle Reader", p.pi.dwProcessId, 20000);
  ASSERT_NE(nullptr, frame);
  PostMessageA(frame, WM_TIMER, 110, 0);
  EXPECT_EQ(nullptr, findWindow("Alert", p.pi.dwProcessId, 3000));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, p.waitExit(20000));
  EXPECT_TRUE(hasSetting("pg-marker"));
}

TEST(PagoraUpdate, AcceptedUpdateRestartsTheViewerThroughTheUpdater) {
  std::string server = std::getenv("PG_VERSION_SERVER") ? std::getenv("PG_VERSION_SERVER") : "";
  if (server.empty()) GTEST_SKIP() << "run through with-version-server.sh";
  freshProfile();
  size_t foldersBefore = updaterFolders().size();
  SetEnvironmentVariableA("PAGORA_UPDATE_ADDRESS", (server + "/v83").c_str());
  Process p("");
  ASSERT_TRUE(p.started);
  HWND frame = findWindow("Pindle Reader", p.pi.dwProcessId, 20000);
  ASSERT_NE(nullptr, frame);
  int before = serverHits(server, "/v83");  // other tests of this program ask too
  ASSERT_GE(before, 0);
  PostMessageA(frame, WM_TIMER, 110, 0);
  HWND alert = findWindow("Alert", p.pi.dwProcessId, 10000);
  ASSERT_NE(nullptr, alert);
  EXPECT_EQ(before + 1, serverHits(server, "/v83"));
  EXPECT_EQ("2.2.8195.82", textOf(findChild(alert, 1011)));
  EXPECT_EQ("Pindle Reader", textOf(findChild(alert, 1019)));
  // A timer while the alert shows asks the server nothing (so no second
  // alert can come of it); once the alert has closed by itself the next
  // timer asks again and the alert comes back.
  SendMessageA(frame, WM_TIMER, 110, 0);  // returns when the timer was handled
  ASSERT_TRUE(IsWindow(alert)) << "the alert closed before the second timer";
  for (DWORD began = GetTickCount(); IsWindow(alert) && GetTickCount() - began < 20000;) Sleep(50);
  ASSERT_FALSE(IsWindow(alert)) << "the alert stays";
  SendMessageA(frame, WM_TIMER, 110, 0);
  alert = findWindow("Alert", p.pi.dwProcessId, 10000);
  ASSERT_NE(nullptr, alert);
  EXPECT_EQ(before + 2, serverHits(server, "/v83")) << "a timer while the alert showed asked the server";
  HWND link = findChild(alert, 1018);
  ASSERT_NE(nullptr, link);
  PostMessageA(GetParent(link), WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), reinterpret_cast<LPARAM>(link));
  EXPECT_EQ(0, p.waitExit(20000));
  // The key went with the update; the shutdown wrote the view state anew.
  EXPECT_FALSE(hasSetting("pg-marker"));
  EXPECT_TRUE(hasSetting("384"));

  // The updater shows the version it was given (the parsed numbers).
  HWND box = findWindow("Pindle Reader Updater", 0, 20000);
  ASSERT_NE(nullptr, box);
  HWND message = findChild(box, 0xFFFF);
  std::string text = message ? textOf(message) : "";
  EXPECT_NE(std::string::npos, text.find("Version 2.2.8195.83 of Pindle Reader")) << text;
  EXPECT_EQ(std::string::npos, text.find("pagora-")) << text;
  EXPECT_EQ(foldersBefore + 1, updaterFolders().size());
  // OK starts the viewer again with -d and the copy's path: it deletes it.
  // (The fresh key would ask to become the default viewer first.)
  setSetting("3f1", 0);
  setSetting("3f2", 0);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  HWND again = pgwin::findTopWindow(0, "fwWindow", "Pindle Reader*", 20000);
  ASSERT_NE(nullptr, again);
  size_t folders = ~size_t(0);
  for (int i = 0; i < 200 && folders != foldersBefore; ++i, Sleep(50)) folders = updaterFolders().size();
  EXPECT_EQ(foldersBefore, folders);
  DWORD pid = 0;
  GetWindowThreadProcessId(again, &pid);
  PostMessageA(again, WM_CLOSE, 0, 0);
  if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
    WaitForSingleObject(h, 20000);
    CloseHandle(h);
  }
}
