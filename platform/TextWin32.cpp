#include "platform/Text.h"

#include <windows.h>

#include <climits>

namespace platform {

std::string ansiFromUtf16(const std::u16string& text) {
  if (text.empty() || text.size() > (size_t)INT_MAX) return std::string();
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text.data());
  const int n = (int)text.size();
  // No best fit: "ā" must not come out as "a", a text that names something
  // else. A UTF-8 code page takes no such flag (and holds every character).
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int bytes = WideCharToMultiByte(CP_ACP, flags, w, n, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    bytes = WideCharToMultiByte(CP_ACP, flags, w, n, nullptr, 0, nullptr, nullptr);
  }
  if (bytes <= 0) return std::string();
  std::string out((size_t)bytes, '\0');
  bytes = WideCharToMultiByte(CP_ACP, flags, w, n, &out[0], bytes, nullptr, nullptr);
  out.resize(bytes > 0 ? (size_t)bytes : 0);
  return out;
}

}  // namespace platform
