// Translation of a dialog's texts as the dialog is created (Windows).
#pragma once

#include <windows.h>

#include <cstddef>

#include "viewer/control/DialogTranslation.h"

namespace viewctl {

// With a translation language: the caption, the keyed controls (a combo
// box whose text has "," gets the parts as its items), Cancel, Help and
// the OK / Cancel exchange. Without one: nothing.
void translateDialog(HWND dlg, const char* sectionFormat, const TranslationKey* keys, size_t keyCount);

}  // namespace viewctl
