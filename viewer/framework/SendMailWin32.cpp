#include "viewer/framework/SendMail.h"

#include <mapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "viewer/framework/Dialog.h"

namespace fw {

namespace {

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
  return buf;
}

// The library of the default mail program, as the system's mail stub
// finds it: the client named under "Software\Clients\Mail" (the user's
// choice first), its "DLLPath". Empty when no mail program is set up.
std::string mailProgramLibrary() {
  const std::string clients = "Software\\Clients\\Mail";
  std::string name = regString(HKEY_CURRENT_USER, clients, nullptr);
  if (name.empty()) name = regString(HKEY_LOCAL_MACHINE, clients, nullptr);
  if (name.empty()) return std::string();
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::string dll = regString(root, clients + "\\" + name, "DLLPathEx");
    if (dll.empty()) dll = regString(root, clients + "\\" + name, "DLLPath");
    if (!dll.empty()) return dll;
  }
  return std::string();
}

bool endsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && lstrcmpiA(s.c_str() + s.size() - n, tail) == 0;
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

// Wine's mail bridge hands a "mailto:" address to its desktop browser
// program and reports success whether or not the desktop has a mail
// program. The address goes to that program here, and its exit code tells
// whether a mail program took it. True when it did (or is still at it).
bool handedToDesktopMail(const std::string& subject, const std::string& note) {
  char system[MAX_PATH] = "";
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  if (!n || n >= MAX_PATH) return false;
  std::string line = "\"" + std::string(system) + "\\winebrowser.exe\" \"mailto:?subject=" + percentEncoded(subject) +
                     "&body=" + percentEncoded(note) + "\"";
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

}  // namespace

MailResult sendDocumentMail(HWND owner, const std::string& path, const std::string& caption) {
  const char* noMail = "No mail program is installed to send the document.";
  const std::string library = mailProgramLibrary();
  std::string file = path, name = path, note;
  size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) name = name.substr(sep + 1);
  if (endsWithNoCase(library, "winemapi.dll")) {
    // A mail address cannot carry a file: the message names the document.
    if (handedToDesktopMail(name, path)) return MailResult::sent;
    messageBox(owner, noMail, caption.c_str(), MB_OK | MB_ICONWARNING);
    return MailResult::noMailSystem;
  }
  // Only the system folder's provider: never a mapi32.dll beside a document.
  char system[MAX_PATH] = "";
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  HMODULE mapi = !library.empty() && n && n < MAX_PATH ? LoadLibraryA((std::string(system) + "\\mapi32.dll").c_str())
                                                       : nullptr;
  auto send = mapi ? reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")))
                   : nullptr;
  if (!send) {
    if (mapi) FreeLibrary(mapi);
    messageBox(owner, noMail, caption.c_str(), MB_OK | MB_ICONWARNING);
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
  messageBox(owner, "The document could not be sent by mail.", caption.c_str(), MB_OK | MB_ICONWARNING);
  return MailResult::failed;
}

}  // namespace fw
