// Dialog texts from the translation sections of the ini file: a dialog's
// own section ("FindDlg.Lang.%s" and the like, with the language) gives
// its caption and control texts; "General.Lang.%s" the Cancel and Help
// buttons and whether OK and Cancel trade places.
#pragma once

#include <string>
#include <vector>

namespace viewctl {

class IniFile;

// A translatable control: its key in the dialog's section and its id.
struct TranslationKey {
  const char* key;
  int controlId;
};

struct DialogTranslation {
  std::string caption;  // empty: keep
  struct Control {
    int id;
    std::string text;
  };
  std::vector<Control> controls;  // Cancel (2) and Help (9) last
  bool swapOkCancel = false;
};

// Longest translated text, in characters with the terminator.
constexpr size_t translationChars = 256;

// The texts for a dialog in a language; nothing without a language.
DialogTranslation translationFor(const IniFile& ini, const std::string& language, const char* sectionFormat,
                                 const TranslationKey* keys, size_t keyCount);

// Splits a combo box's item list at ",".
std::vector<std::string> splitComboItems(const std::string& text);

}  // namespace viewctl
