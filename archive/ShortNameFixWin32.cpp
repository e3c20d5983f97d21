/*
 * Supplies the Windows file operations that fixShortName needs. DiskOps turns each path into its
 * wide form and calls the wide Win32 API, and fixShortNameOnDisk runs the portable fix with it. A
 * path with no wide form that cannot be converted yields an empty string, which makes every
 * operation report failure.
 */
#include <windows.h>

#include "archive/CodePage.h"
#include "archive/ShortNameFix.h"

namespace arc {

namespace {

const wchar_t* wp(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

class DiskOps : public ShortNameOps {
public:
  bool find(const fsys::Path& p, std::string& longName, std::string& shortName) override {
    WIN32_FIND_DATAW fd;
    std::u16string w = wide(p);
    if (w.empty()) return false;
    // The handle is closed at once because only the first match's long name and 8.3 alternate name
    // are wanted; the alternate is cleared when it cannot be converted.
    HANDLE h = FindFirstFileW(wp(w), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    if (!wideToAnsi(reinterpret_cast<const char16_t*>(fd.cFileName), longName)) return false;
    if (!wideToAnsi(reinterpret_cast<const char16_t*>(fd.cAlternateFileName), shortName)) shortName.clear();
    return true;
  }
  bool exists(const fsys::Path& p) override { return fsys::exists(p); }
  bool move(const fsys::Path& from, const fsys::Path& to) override {
    std::u16string a = wide(from), b = wide(to);
    return !a.empty() && !b.empty() && MoveFileW(wp(a), wp(b)) != 0;
  }
  bool createPlaceholder(const fsys::Path& p) override {
    std::u16string w = wide(p);
    if (w.empty()) return false;
    // CREATE_NEW fails when the name already exists, so a placeholder never replaces a file.
    HANDLE h = CreateFileW(wp(w), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  bool remove(const fsys::Path& p) override { return fsys::remove(p); }

private:
  static std::u16string wide(const fsys::Path& p) {
    if (!p.wide.empty()) return p.wide;
    std::u16string w;
    return ansiToWide(p.name, w) ? w : std::u16string();
  }
};

}  // namespace

ShortNameFixResult fixShortNameOnDisk(const fsys::Path& requested, bool keepPlaceholder) {
  DiskOps ops;
  return fixShortName(requested, ops, keepPlaceholder);
}

}  // namespace arc
