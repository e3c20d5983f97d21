#include "viewer/framework/SendMail.h"

#include <mapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "viewer/framework/Dialog.h"

namespace fw {

namespace {

const char* const noMailText = "No mail program is installed to send the document.";

bool isLocalFile(const std::string& path) {
  if (path.find("://") != std::string::npos) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string regString(HKEY root, const std::string& key, const char* value) {
  char buf[MAX_PATH * 2] = "";
  DWORD size = sizeof buf - 1, type = 0;
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::string();
  LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
  buf[std::min<DWORD>(size, sizeof buf - 1)] = 0;
  if (type == REG_EXPAND_SZ) {
    char expanded[MAX_PATH * 2] = "";
    DWORD n = ExpandEnvironmentStringsA(buf, expanded, sizeof expanded);
    if (n && n <= sizeof expanded) return expanded;
  }
  return buf;
}

std::string systemFolder() {
  char system[MAX_PATH] = "";
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  return n && n < MAX_PATH ? std::string(system) : std::string();
}

// The default mail program as the system's mail stub finds it: the client
// named under "Software\Clients\Mail" (the user's choice first) and its
// library ("DLLPathEx", else "DLLPath"). Empty names when none is set up.
struct MailClient {
  std::string name, library;
};

MailClient mailClient() {
  const std::string clients = "Software\\Clients\\Mail";
  MailClient c;
  c.name = regString(HKEY_CURRENT_USER, clients, nullptr);
  if (c.name.empty()) c.name = regString(HKEY_LOCAL_MACHINE, clients, nullptr);
  if (c.name.empty()) return c;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    c.library = regString(root, clients + "\\" + c.name, "DLLPathEx");
    if (c.library.empty()) c.library = regString(root, clients + "\\" + c.name, "DLLPath");
    if (!c.library.empty()) break;
  }
  return c;
}

// Whether the mail program's library loads and offers a way to send: Simple
// MAPI's send call, or Extended MAPI, which the stub drives itself. A bare
// name is taken from the system folder only (never one beside a document).
bool mailLibraryUsable(const std::string& library) {
  std::string path = library;
  if (path.find_first_of("\\/:") == std::string::npos) path = systemFolder() + "\\" + path;
  DWORD oldMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
  HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetThreadErrorMode(oldMode, nullptr);
  if (!m) return false;
  bool usable = GetProcAddress(m, "MAPISendMail") || GetProcAddress(m, "MAPISendMailW") ||
                GetProcAddress(m, "MAPIInitialize");
  FreeLibrary(m);
  return usable;
}

bool endsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && lstrcmpiA(s.c_str() + s.size() - n, tail) == 0;
}

std::string cannotStartText(const std::string& program) {
  return "The mail program \"" + program + "\" could not be started to send the document.";
}

// What a Simple MAPI failure code means to the user.
std::string mailFailureText(ULONG code) {
  std::string why;
  switch (code) {
    case MAPI_E_FAILURE: why = "the mail program reported a failure"; break;
    case MAPI_E_LOGIN_FAILURE: why = "the mail program could not log on"; break;
    case MAPI_E_DISK_FULL: why = "the disk is full"; break;
    case MAPI_E_INSUFFICIENT_MEMORY: why = "there is not enough memory"; break;
    case MAPI_E_ACCESS_DENIED: why = "the mail program denied access"; break;
    case MAPI_E_TOO_MANY_SESSIONS: why = "too many mail sessions are open"; break;
    case MAPI_E_ATTACHMENT_NOT_FOUND: why = "the mail program could not find the document's file"; break;
    case MAPI_E_ATTACHMENT_OPEN_FAILURE: why = "the mail program could not open the document's file"; break;
    case MAPI_E_NOT_SUPPORTED: why = "the mail program does not offer sending a document"; break;
    default: why = "the mail program answered with code " + std::to_string(code); break;
  }
  return "The document could not be sent by mail: " + why + ".";
}

std::string percentEncoded(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back((char)c);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
  return s;
}

// Wine's mail bridge hands a "mailto:" address to the first desktop program
// of its list ("Mailers", a comma-separated or multi-string value of
// "Software\Wine\WineBrowser", else its own list) that it can start, and
// reports success whether or not that program took the address. The same
// list is run here, through Wine's own way of starting a desktop program,
// waiting for the program: one that ends with a failure is reported.
using UnixSpawn = LONG(WINAPI*)(char* const argv[], int wait);

UnixSpawn wineUnixSpawn() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll ? reinterpret_cast<UnixSpawn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "__wine_unix_spawnvp")))
               : nullptr;
}

std::vector<std::wstring> desktopMailers() {
  std::vector<std::wstring> list;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    std::vector<wchar_t> value(4096, L'\0');
    DWORD size = (DWORD)((value.size() - 2) * sizeof(wchar_t)), type = 0;
    LONG rc = RegQueryValueExW(key, L"Mailers", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_MULTI_SZ)) {
      std::wstring all(value.data(), size / sizeof(wchar_t));
      std::wstring item;
      for (wchar_t c : all + L'\0') {
        if (c == L'\0' || (type == REG_SZ && c == L',')) {
          if (!item.empty()) list.push_back(item);
          item.clear();
          if (c == L'\0' && type == REG_SZ) break;
        } else {
          item.push_back(c);
        }
      }
      return list;
    }
  }
  return {L"/usr/bin/open", L"xdg-email", L"mozilla-thunderbird", L"thunderbird", L"evolution"};
}

struct DesktopMail {
  UnixSpawn spawn;
  HWND owner;
  std::string caption, address;
  std::vector<std::wstring> mailers;
};

// The mail program runs as long as the user writes the message: its answer
// is awaited here, on a thread of its own, and a failure said from there.
DWORD WINAPI runDesktopMail(void* data) {
  DesktopMail* job = static_cast<DesktopMail*>(data);
  std::string failure = noMailText;
  for (const std::wstring& mailer : job->mailers) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(mailer.c_str(), &count);
    if (!words) continue;
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(utf8(words[i]));
    LocalFree(words);
    if (args.empty()) continue;
    args.push_back(job->address);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const LONG status = job->spawn(argv.data(), TRUE);
    // A status of Wine's own: the program could not be started at all.
    if ((ULONG)status >= 0xC0000000UL) continue;
    failure = status == 0 ? std::string() : cannotStartText(args.front());
    break;
  }
  if (!failure.empty()) {
    // Sharing the window's input, the box comes up active as the window's
    // own boxes do, with the keys.
    const DWORD self = GetCurrentThreadId(), ui = job->owner ? GetWindowThreadProcessId(job->owner, nullptr) : 0;
    const bool attached = ui && ui != self && AttachThreadInput(self, ui, TRUE);
    messageBox(job->owner, failure, job->caption, MB_OK | MB_ICONWARNING);
    if (attached) AttachThreadInput(self, ui, FALSE);
  }
  delete job;
  return 0;
}

// Through the older bridge program when Wine offers no way of its own:
// it tells only whether it found a program to start.
bool handedToBridgeProgram(const std::string& address) {
  std::string line = "\"" + systemFolder() + "\\winebrowser.exe\" \"" + address + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return false;
  DWORD code = 0;
  bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
  if (ended) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return !ended || code == 0;
}

// A mail address cannot carry a file: the message names the document.
MailResult sendThroughWineBridge(HWND owner, const std::string& subject, const std::string& note,
                                 const std::string& caption) {
  const std::string address = "mailto:?subject=" + percentEncoded(subject) + "&body=" + percentEncoded(note);
  if (UnixSpawn spawn = wineUnixSpawn()) {
    DesktopMail* job = new DesktopMail{spawn, owner, caption, address, desktopMailers()};
    HANDLE thread = CreateThread(nullptr, 0, runDesktopMail, job, 0, nullptr);
    if (thread) {
      CloseHandle(thread);
      return MailResult::sent;
    }
    delete job;
  } else if (handedToBridgeProgram(address)) {
    return MailResult::sent;
  }
  messageBox(owner, noMailText, caption.c_str(), MB_OK | MB_ICONWARNING);
  return MailResult::noMailSystem;
}

}  // namespace

MailResult sendDocumentMail(HWND owner, const std::string& path, const std::string& caption) {
  const MailClient client = mailClient();
  std::string file = path, name = path, note;
  size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) name = name.substr(sep + 1);
  if (endsWithNoCase(client.library, "winemapi.dll"))
    return sendThroughWineBridge(owner, name, path, caption);
  if (client.library.empty()) {
    messageBox(owner, noMailText, caption.c_str(), MB_OK | MB_ICONWARNING);
    return MailResult::noMailSystem;
  }
  // The system's stub would load the program's library and, when that
  // fails, say only that no mail program is installed.
  if (!mailLibraryUsable(client.library)) {
    messageBox(owner, cannotStartText(client.name), caption.c_str(), MB_OK | MB_ICONWARNING);
    return MailResult::failed;
  }
  // Only the system folder's stub: never a mapi32.dll beside a document.
  const std::string system = systemFolder();
  HMODULE mapi = system.empty() ? nullptr : LoadLibraryA((system + "\\mapi32.dll").c_str());
  auto send = mapi ? reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")))
                   : nullptr;
  if (!send) {
    if (mapi) FreeLibrary(mapi);
    messageBox(owner, noMailText, caption.c_str(), MB_OK | MB_ICONWARNING);
    return MailResult::noMailSystem;
  }
  std::string subject = name;
  MapiFileDesc attachment{};
  attachment.nPosition = (ULONG)-1;
  attachment.lpszPathName = &file[0];
  attachment.lpszFileName = &name[0];
  MapiMessage message{};
  message.lpszSubject = &subject[0];
  if (isLocalFile(path)) {
    message.nFileCount = 1;
    message.lpFiles = &attachment;
  } else {
    note = path;
    message.lpszNoteText = &note[0];
  }
  ULONG rc = send(0, reinterpret_cast<ULONG_PTR>(owner), &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  FreeLibrary(mapi);
  if (rc == SUCCESS_SUCCESS) return MailResult::sent;
  if (rc == MAPI_USER_ABORT) return MailResult::cancelled;
  messageBox(owner, mailFailureText(rc), caption.c_str(), MB_OK | MB_ICONWARNING);
  return MailResult::failed;
}

}  // namespace fw
