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

bool isSep(char c) { return c == '\\' || c == '/'; }

// A file that a link of the document may open stays in the document's
// place: a web document's server (the same root), a share document's
// share, a local document's disk (no network path, no scheme); its path
// without a query names a PDF file and it carries no fragment.
void checkLinkedFile(const std::string& document, const std::string& file) {
  if (file.empty()) return;
  std::string path = file.substr(0, file.find('?'));
  std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
  for (char& c : tail) c = (char)std::tolower((unsigned char)c);
  if (tail != ".pdf") __builtin_trap();
  if (startsWithNoCase(document, "http://")) {
    if (file.find('#') != std::string::npos) __builtin_trap();
    size_t end = document.find_first_of("/?#", 7);
    std::string root = document.substr(0, end) + "/";
    if (file.compare(0, root.size(), root) != 0 || file.find(':', root.size()) != std::string::npos) __builtin_trap();
    return;
  }
  const bool networkFile = file.size() >= 2 && isSep(file[0]) && isSep(file[1]);
  const bool sharedDocument = document.size() >= 2 && isSep(document[0]) && isSep(document[1]);
  if (networkFile != sharedDocument) __builtin_trap();
  if (sharedDocument) {
    // The same server and share names, in any case.
    size_t a = document.find_first_of("\\/", 2), b = a == std::string::npos ? a : document.find_first_of("\\/", a + 1);
    if (b == std::string::npos || file.size() <= b + 1) __builtin_trap();
    for (size_t i = 2; i < b; ++i) {
      const char d = document[i], f = file[i];
      if (isSep(d) ? !isSep(f) : std::tolower((unsigned char)d) != std::tolower((unsigned char)f)) __builtin_trap();
    }
    if (!isSep(file[b]) || file.find(':') != std::string::npos) __builtin_trap();
    return;
  }
  // Local: a colon only after a drive letter.
  size_t colon = file.find(':');
  if (colon != std::string::npos && (colon != 1 || file.find(':', 2) != std::string::npos)) __builtin_trap();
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
  // A link never leads out of the document's place; what the engine
  // resolved passes the control's check as it stands.
  std::string resolved = linkedPdfPath(document, nulFree);
  checkLinkedFile(document, resolved);
  if (!resolved.empty() && viewctl::linkedFileForParent(document, resolved) != resolved) __builtin_trap();
  checkLinkedFile(document, viewctl::linkedFileForParent(document, nulFree));
  viewctl::launchRefused(nulFree);
  std::u16string wide(text.begin(), text.end());
  viewctl::looksLikeWebAddress(wide);
  return 0;
}
