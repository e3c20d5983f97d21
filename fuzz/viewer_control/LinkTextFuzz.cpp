// The checks that stand between a document's link texts and the shell or
// the parent: web addresses (from an action and from page text), linked
// file names and launch texts, over arbitrary bytes. Input: the document's
// path, a zero byte, the text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/base/SafePath.h"
#include "viewer/control/LinkHandling.h"

namespace {

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)s[i]) != prefix[i]) return false;
  return true;
}

// What may reach the shell: an http or https address without spaces,
// control characters, quotes or backslashes.
void checkAddress(const std::string& a) {
  if (a.empty()) return;
  if (!startsWithNoCase(a, "http://") && !startsWithNoCase(a, "https://")) __builtin_trap();
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!data || size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(bytes, 0, size);
  size_t split = zero ? (size_t)(static_cast<const char*>(zero) - bytes) : 0;
  std::string document(bytes, split);
  std::string text = zero ? std::string(bytes + split + 1, size - split - 1) : std::string(bytes, size);
  std::string nulFree = text.substr(0, text.find('\0'));

  checkAddress(viewctl::webAddressForShell(nulFree));
  checkAddress(viewctl::webAddressForShell(nulFree, true));
  // Network and device paths are never handed on, unless the document
  // itself lies on that share.
  const bool sharedDocument = document.size() >= 2 && (document[0] == '\\' || document[0] == '/') &&
                              (document[1] == '\\' || document[1] == '/');
  std::string resolved = linkedPdfPath(document, nulFree);
  if (!resolved.empty() && !sharedDocument && (nulFree.size() >= 2 && (nulFree[0] == '\\' || nulFree[0] == '/') &&
                                               (nulFree[1] == '\\' || nulFree[1] == '/')))
    __builtin_trap();
  // What the engine resolved passes the control's check as it stands.
  if (!resolved.empty() && viewctl::linkedFileForParent(document, resolved) != resolved) __builtin_trap();
  std::string file = viewctl::linkedFileForParent(document, nulFree);
  if (!file.empty() && !sharedDocument && file.size() >= 2 && (file[0] == '\\' || file[0] == '/') &&
      (file[1] == '\\' || file[1] == '/'))
    __builtin_trap();
  viewctl::launchRefused(nulFree);
  std::u16string wide(text.begin(), text.end());
  viewctl::looksLikeWebAddress(wide);
  return 0;
}
