// The control's modal Find dialog (Windows).
#pragma once

#include <windows.h>

namespace viewctl {

class ViewHost;

// Shows the Find dialog for the control window (owner) and returns when it
// closes; shows nothing when the rich edit box's class is not registered
// (its library could not be loaded).
void showFindDialog(ViewHost& host, HWND control);

}  // namespace viewctl
