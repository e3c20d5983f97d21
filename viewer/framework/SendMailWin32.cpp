#include "viewer/framework/SendMail.h"

#include <mapi.h>

#include <vector>

namespace fw {

namespace {

bool isLocalFile(const std::string& path) {
  if (path.find("://") != std::string::npos) return false;
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

MailResult sendDocumentMail(HWND owner, const std::string& path, const std::string& caption) {
  // Only the system folder's provider: never a mapi32.dll beside a document.
  char system[MAX_PATH] = "";
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  HMODULE mapi = n && n < MAX_PATH ? LoadLibraryA((std::string(system) + "\\mapi32.dll").c_str()) : nullptr;
  auto send = mapi ? reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")))
                   : nullptr;
  if (!send) {
    if (mapi) FreeLibrary(mapi);
    MessageBoxA(owner, "No mail system is installed to send the document.", caption.c_str(), MB_OK | MB_ICONWARNING);
    return MailResult::noMailSystem;
  }
  std::string file = path, name = path, note;
  size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) name = name.substr(sep + 1);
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
  MessageBoxA(owner, "The document could not be sent by mail.", caption.c_str(), MB_OK | MB_ICONWARNING);
  return MailResult::failed;
}

}  // namespace fw
