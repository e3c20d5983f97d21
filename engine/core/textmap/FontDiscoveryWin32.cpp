// Windows font discovery: the Fonts folder from the shell, the installed
// TrueType faces from GDI, their files from the registry.
#include <windows.h>

#include <cstring>

#include "engine/core/textmap/DisplayFontParam.h"
#include "engine/core/textmap/FontDiscoveryPlatform.h"
#include "engine/core/base/GString.h"

namespace {

const int fontsFolderId = 20;  // CSIDL_FONTS

// Entry points are looked up at run time through GetProcAddress and called through these types.
typedef BOOL(WINAPI* SHGetSpecialFolderPathAFunc)(HWND, LPSTR, int, BOOL);
typedef int(WINAPI* EnumFontsAFunc)(HDC, LPCSTR, FONTENUMPROCA, LPARAM);

// Lets makeWinFontInfo read string values of the open registry Fonts key.
class RegistryFontKey : public FontRegistryKey {
 public:
  explicit RegistryFontKey(HKEY key) : key_(key) {}
  bool queryValue(const char* valueName, char* buf, int size) override {
    DWORD type = 0;
    // Asks for one byte less than buf holds, so room always remains for a terminator; registry
    // strings need not end in one.
    DWORD bytes = static_cast<DWORD>(size - 1);
    if (RegQueryValueExA(key_, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) != ERROR_SUCCESS)
      return false;
    // Only string types count; a value of any other type reads as absent.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // bytes may already include the registry's own terminator. Writing at bytes, clamped to size -
    // 1, terminates the string in either case.
    buf[bytes < static_cast<DWORD>(size) ? bytes : static_cast<DWORD>(size - 1)] = '\0';
    return true;
  }

 private:
  HKEY key_;
};

// State passed through LPARAM to both callbacks. It lives on fontPlatformListFonts's stack for the
// whole enumeration.
struct ListBuild {
  EnumFontsAFunc enumFonts;
  HDC dc;
  RegistryFontKey* key;
  const GString* fontsFolder;
  WinFontList* list;
};

// Called once per style of a face. Returning 1 keeps GDI enumerating, even for skipped
// non-TrueType styles.
int CALLBACK styleProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
  ListBuild* b = reinterpret_cast<ListBuild*>(data);
  if (!(type & TRUETYPE_FONTTYPE)) return 1;
  // A weight of 700 counts as bold, while 400 or 500 does not.
  bool bold = font->lfWeight >= 600;
  bool italic = font->lfItalic != 0;
  // Only non-null results reach the list.
  if (WinFontInfo* info = makeWinFontInfo(new GString(font->lfFaceName), bold, italic, b->key, b->fontsFolder))
    b->list->addUnique(info);
  return 1;
}

// First pass: called once per face name, it enumerates that face's styles into styleProc with the
// same ListBuild.
int CALLBACK faceProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
  ListBuild* b = reinterpret_cast<ListBuild*>(data);
  b->enumFonts(b->dc, font->lfFaceName, reinterpret_cast<FONTENUMPROCA>(styleProc), data);
  return 1;
}

bool isNtPlatform() {
  // Every Windows this program runs on is of the NT line; the check stays
  // for the older key name.
  OSVERSIONINFOA v;
  std::memset(&v, 0, sizeof(v));
  v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // When the version query fails, the NT key name is used.
  if (!GetVersionExA(&v)) return true;
#pragma GCC diagnostic pop
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

// shell32 is loaded just for this call and freed before returning. The result is null when the
// library, the entry point or the query fails.
GString* fontPlatformFontsFolder() {
  HMODULE shell = LoadLibraryA("shell32.dll");
  if (!shell) return nullptr;
  GString* folder = nullptr;
  auto fn = reinterpret_cast<SHGetSpecialFolderPathAFunc>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
  char path[MAX_PATH + 1];
  if (fn && fn(nullptr, path, fontsFolderId, FALSE)) folder = new GString(path);
  FreeLibrary(shell);
  return folder;
}

void fontPlatformListFonts(WinFontList* list, const GString* fontsFolder) {
  // GDI is loaded by name so that the engine links without it.
  HMODULE gdi = LoadLibraryA("gdi32.dll");
  if (!gdi) return;
  auto enumFonts = reinterpret_cast<EnumFontsAFunc>(reinterpret_cast<void*>(GetProcAddress(gdi, "EnumFontsA")));
  if (!enumFonts) {
    FreeLibrary(gdi);
    return;
  }
  HDC dc = GetDC(nullptr);
  const char* keyName = isNtPlatform() ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\"
                                       : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\";
  HKEY key;
  // Without the key nothing is listed, but the DC and GDI are still released.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key) ==
      ERROR_SUCCESS) {
    RegistryFontKey registry(key);
    ListBuild b{enumFonts, dc, &registry, fontsFolder, list};
    enumFonts(dc, nullptr, reinterpret_cast<FONTENUMPROCA>(faceProc), reinterpret_cast<LPARAM>(&b));
    RegCloseKey(key);
  }
  if (dc) ReleaseDC(nullptr, dc);
  FreeLibrary(gdi);
}
