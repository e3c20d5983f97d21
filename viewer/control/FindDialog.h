// The control's modal Find dialog (Windows).
#pragma once

#include <windows.h>

namespace viewctl {

class ViewHost;

// Shows the Find dialog for the control window (owner) and returns when it
// closes.
void showFindDialog(ViewHost& host, HWND control);

}  // namespace viewctl
