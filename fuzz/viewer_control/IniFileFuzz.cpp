// The settings ini parser and the settings it yields, over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "viewer/control/DialogTranslation.h"
#include "viewer/control/IniFile.h"
#include "viewer/control/SettingsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viewctl::IniFile ini;
  ini.parse(reinterpret_cast<const char*>(data), size);
  // The plan is then held to what the loader must keep: every font folder non-empty and no longer
  // than maxIniPathChars, and a language name of at most 31 characters.
  viewctl::SettingsPlan plan = viewctl::planFromIni(&ini, '\\');
  for (const auto& dir : plan.fontDirs)
    if (dir.empty() || dir.size() > viewctl::maxIniPathChars) __builtin_trap();
  if (plan.language.size() > 31) __builtin_trap();
  static const viewctl::TranslationKey keys[] = {{"Caption", 1}, {"FindWhat", 100}};
  // The language from the plan fills the %s of the section pattern; the two keys map entry names
  // to control ids.
  viewctl::DialogTranslation t = viewctl::translationFor(ini, plan.language, "FindDlg.Lang.%s", keys, 2);
  for (const auto& c : t.controls) {
    // Every translated text must stay below translationChars; splitComboItems is then run on it
    // only to exercise it.
    if (c.text.size() >= viewctl::translationChars) __builtin_trap();
    viewctl::splitComboItems(c.text);
  }
  return 0;
}
