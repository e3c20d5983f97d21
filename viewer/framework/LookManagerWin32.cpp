/*
 * Holds the program-wide current look and repaints the main window when it changes.
 */
#include "viewer/framework/LookManager.h"

#include <windows.h>

#include "viewer/framework/Application.h"
#include "viewer/framework/Frame.h"

namespace fw {

namespace {
LookColors& lookState() {
  // Starts as look 216, Office 2007 black.
  static LookColors look = lookColors(216);
  return look;
}
}  // namespace

const LookColors& currentLook() { return lookState(); }

void applyFrameworkLook(int id) {
  // The current Office 2007 style is passed on, so an unknown id keeps it; coming from a non-2007
  // look, it falls back to black.
  lookState() = lookColors(id, lookState().office2007Style ? lookState().office2007Style : 2);
  Application* app = Application::instance();
  if (app && app->mainWindow() && app->mainWindow()->hwnd())
    RedrawWindow(app->mainWindow()->hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

unsigned long lookColor(uint32_t value) {
  if (value == appWorkspace) return GetSysColor(COLOR_APPWORKSPACE);
  return value;
}

}  // namespace fw
