// The look in use: its colours for the framework's windows, changed for
// the whole program at once.
#pragma once

#include "viewer/framework/Looks.h"

namespace fw {

const LookColors& currentLook();
// Takes look id (another id keeps the Office 2007 style in use) and
// repaints the main window with its frame and all children.
void applyFrameworkLook(int id);
// A look colour as a Windows colour value (appWorkspace resolved).
unsigned long lookColor(uint32_t value);

}  // namespace fw
