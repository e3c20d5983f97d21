// The settings ini parser and the settings it yields, over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "viewer/control/IniFile.h"
#include "viewer/control/SettingsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  viewctl::IniFile ini;
  ini.parse(reinterpret_cast<const char*>(data), size);
  viewctl::SettingsPlan plan = viewctl::planFromIni(&ini, '\\');
  for (const auto& dir : plan.fontDirs)
    if (dir.empty() || dir.size() > viewctl::maxIniPathChars) __builtin_trap();
  if (plan.language.size() > 31) __builtin_trap();
  ini.sectionLines("FindDlg.Lang.x", 256);
  return 0;
}
