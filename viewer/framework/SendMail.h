// Sending a document by electronic mail through the system's Simple MAPI
// provider: a new message with the file attached, shown to the user to
// address and send. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace fw {

enum class MailResult { sent, cancelled, noMailSystem, failed };

// The file at path attached under its own file name, which is also the
// subject; a path that is not a local file (an "http://" address) goes into
// the message's text instead. Failures other than the user's cancel are
// reported in a box owned by owner with the caption given: no mail program
// set up, one whose library cannot be loaded, the program's failure code.
// Through Wine's bridge to the desktop's mail program (a mail address and
// no file) the program's answer comes later and is reported from a thread
// of its own.
MailResult sendDocumentMail(HWND owner, const std::string& path, const std::string& caption);

}  // namespace fw
