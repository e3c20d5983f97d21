/*
 * Reads a dialog's translated texts from an IniFile. The dialog's own section, named by putting
 * the language in place of "%s" in a format, gives the caption and the texts of the listed keys.
 * The shared General section adds the Cancel and Help texts and the flag that swaps OK and Cancel.
 * Combo box item lists are split at commas separately.
 */
#include "viewer/control/DialogTranslation.h"

#include "viewer/control/IniFile.h"

namespace viewctl {

namespace {

// The section name: the format with the language in place of "%s", cut to
// 255 characters.
std::string sectionName(const char* format, const std::string& language) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    // Each "%s" is replaced, and p is stepped past the 's' so it is not copied too; e.g.
    // "FindDlg.Lang.%s" with "de" gives "FindDlg.Lang.de".
    if (p[0] == '%' && p[1] == 's') {
      out += language;
      ++p;
    } else {
      out += *p;
    }
  }
  if (out.size() > 255) out.resize(255);
  return out;
}

bool isYes(const std::string& v) {
  // A case-insensitive "yes" made by setting the ASCII lowercase bit: "YES" and "Yes" match, but
  // "y" or "yes " do not.
  return v.size() == 3 && (v[0] | 0x20) == 'y' && (v[1] | 0x20) == 'e' && (v[2] | 0x20) == 's';
}

}  // namespace

DialogTranslation translationFor(const IniFile& ini, const std::string& language, const char* sectionFormat,
                                 const TranslationKey* keys, size_t keyCount) {
  DialogTranslation t;
  if (language.empty() || !sectionFormat) return t;
  std::string own = sectionName(sectionFormat, language);
  t.caption = ini.value(own.c_str(), "Caption", "", translationChars);
  for (size_t i = 0; i < keyCount; ++i) {
    std::string text = ini.value(own.c_str(), keys[i].key, "", translationChars);
    // Keys with no text are left out, so their controls keep the template's text.
    if (!text.empty()) t.controls.push_back({keys[i].controlId, text});
  }
  std::string general = sectionName("General.Lang.%s", language);
  std::string cancel = ini.value(general.c_str(), "Cancel", "", translationChars);
  if (!cancel.empty()) t.controls.push_back({2, cancel});
  std::string help = ini.value(general.c_str(), "Help", "", translationChars);
  if (!help.empty()) t.controls.push_back({9, help});
  t.swapOkCancel = isYes(ini.value(general.c_str(), "ChangeOkCancel", "", translationChars));
  return t;
}

std::vector<std::string> splitComboItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // A text with no comma gives one item, and the empty string gives one empty item; "a,,b" gives
    // "a", "" and "b", and a trailing comma adds an empty last item.
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace viewctl
