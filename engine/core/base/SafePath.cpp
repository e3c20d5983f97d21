#include "engine/core/base/SafePath.h"

#include <cstring>
#include <vector>

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

bool equalsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool endsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && equalsNoCase(s.substr(s.size() - n), suffix);
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && equalsNoCase(s.substr(0, n), prefix);
}

constexpr size_t maxLinkedPath = 1024;

// Splits at both separators; empty parts and "." dropped, ".." climbs
// (never above a root: rooted is true for absolute paths).
bool normaliseParts(const std::string& path, bool rooted, std::vector<std::string>* parts) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && !isSep(path[j])) ++j;
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts->empty() && parts->back() != "..")
        parts->pop_back();
      else if (!rooted)
        parts->push_back(part);
    } else if (!part.empty() && part != ".") {
      // Windows drops trailing dots and blanks, so "x.pdf." would open x.pdf
      // and "calc.exe ." something else than it says.
      char last = part.back();
      if (last == '.' || last == ' ' || isDeviceName(part)) return false;
      parts->push_back(part);
    }
    i = j + 1;
  }
  return true;
}

std::string joinParts(const std::string& root, const std::vector<std::string>& parts, char sep) {
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// "http://host/" of a document read from a web server; empty for others.
std::string webRoot(const std::string& documentPath) {
  if (!startsWithNoCase(documentPath, "http://")) return std::string();
  size_t hostEnd = documentPath.find('/', 7);
  return hostEnd == std::string::npos ? std::string() : documentPath.substr(0, hostEnd + 1);
}

// "\\server\share\" of a folder on a network share, and in *rest what
// follows it; empty for other folders, device forms (\\.\, \\?\) and a
// share that is not named.
std::string shareRoot(const std::string& folder, std::string* rest) {
  if (folder.size() < 2 || !isSep(folder[0]) || !isSep(folder[1])) return std::string();
  size_t serverEnd = folder.find_first_of("\\/", 2);
  size_t shareEnd = serverEnd == std::string::npos ? serverEnd : folder.find_first_of("\\/", serverEnd + 1);
  if (shareEnd == std::string::npos) return std::string();
  std::string server = folder.substr(2, serverEnd - 2), share = folder.substr(serverEnd + 1, shareEnd - serverEnd - 1);
  if (server.empty() || share.empty() || server == "." || server.find(':') != std::string::npos ||
      share.find(':') != std::string::npos)
    return std::string();
  if (rest) *rest = folder.substr(shareEnd + 1);
  return "\\\\" + server + "\\" + share + "\\";
}

// A document read from "http://": its relative links stay on its server.
std::string linkedWebPath(const std::string& documentPath, const std::string& name) {
  if (name.find('\\') != std::string::npos || isSep(name[0])) return std::string();
  std::string root = webRoot(documentPath);
  if (root.empty()) return std::string();
  std::string docPart = documentPath.substr(root.size());
  size_t cut = docPart.find_first_of("?#");
  if (cut != std::string::npos) docPart.resize(cut);
  size_t slash = docPart.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : docPart.substr(0, slash);
  std::vector<std::string> parts;
  if (!normaliseParts(folder + "/" + name, true, &parts)) return std::string();
  return joinParts(root, parts, '/');
}

}  // namespace

bool isDeviceName(const std::string& component) {
  // The base name: up to the first dot or colon, trailing blanks off.
  size_t end = component.find_first_of(".:");
  std::string base = component.substr(0, end);
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
  static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* f : fixed)
    if (equalsNoCase(base, f)) return true;
  if (base.size() < 4 || !(startsWithNoCase(base, "COM") || startsWithNoCase(base, "LPT"))) return false;
  std::string digit = base.substr(3);
  if (digit.size() == 1 && ((digit[0] >= '0' && digit[0] <= '9') || digit[0] == '\xB9' || digit[0] == '\xB2' ||
                            digit[0] == '\xB3'))
    return true;
  // The superscripts in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string linkedPdfPath(const std::string& documentPath, const std::string& name) {
  if (name.empty() || name.size() > maxLinkedPath) return std::string();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || std::strchr("*?\"<>|", c)) return std::string();
  std::string n = name;
  // The PDF form of an absolute name: /C/dir/file.pdf.
  if (n.size() >= 3 && n[0] == '/' && isAlpha(n[1]) && n[2] == '/') n = std::string(1, n[1]) + ":\\" + n.substr(3);
  // \\server\share, //server, \\?\, \\.\ and their mixed-slash forms.
  if (n.size() >= 2 && isSep(n[0]) && isSep(n[1])) return std::string();
  const bool drive = n.size() >= 3 && isAlpha(n[0]) && n[1] == ':' && isSep(n[2]);
  if (n.find(':', drive ? 2 : 0) != std::string::npos) return std::string();
  if (!endsWithNoCase(n, ".pdf")) return std::string();

  // Normalising must not have turned the name into something else.
  auto checked = [](const std::string& result) {
    if (result.size() > maxLinkedPath || !endsWithNoCase(result, ".pdf")) return std::string();
    size_t base = result.find_last_of("\\/");
    if (result.size() - (base == std::string::npos ? 0 : base + 1) <= 4) return std::string();
    return result;
  };
  std::string result;
  if (!drive && !isSep(n[0]) && startsWithNoCase(documentPath, "http://")) {
    result = linkedWebPath(documentPath, n);
  } else {
    std::string root, rest = n;
    bool rooted = true;
    char sep = '/';
    if (drive) {
      root = n.substr(0, 2) + "\\";
      rest = n.substr(3);
      sep = '\\';
    } else if (isSep(n[0])) {
      root = std::string(1, n[0]);
      sep = n[0];
    } else {
      // Relative: joined to the document's folder, which is itself a
      // checked local path (or none: the current folder).
      size_t slash = documentPath.find_last_of("\\/");
      std::string folder = slash == std::string::npos ? std::string() : documentPath.substr(0, slash + 1);
      if (folder.find_first_of("*?\"<>|") != std::string::npos) return std::string();
      if (folder.size() >= 2 && isSep(folder[0]) && isSep(folder[1])) {
        // A document on a network share: its relative links stay on that
        // share (the server the user opened it from).
        std::string below;
        std::string share = shareRoot(folder, &below);
        if (share.empty()) return std::string();
        std::vector<std::string> parts;
        if (!normaliseParts(below + n, true, &parts) || parts.empty()) return std::string();
        return checked(joinParts(share, parts, '\\'));
      }
      const bool folderDrive = folder.size() >= 3 && isAlpha(folder[0]) && folder[1] == ':' && isSep(folder[2]);
      if (folder.find(':', folderDrive ? 2 : 0) != std::string::npos) return std::string();
      sep = folder.find('\\') != std::string::npos || folderDrive ? '\\' : '/';
      if (folderDrive) {
        root = folder.substr(0, 2) + "\\";
        rest = folder.substr(3) + n;
      } else if (!folder.empty() && isSep(folder[0])) {
        root = std::string(1, sep);
        rest = folder.substr(1) + n;
      } else {
        rooted = false;
        rest = folder + n;
      }
    }
    std::vector<std::string> parts;
    if (!normaliseParts(rest, rooted, &parts) || parts.empty()) return std::string();
    result = joinParts(root, parts, sep);
  }
  return checked(result);
}

bool linkedPdfTargetAllowed(const std::string& documentPath, const std::string& target) {
  if (target.empty()) return false;
  // Under the document's own server or share: what follows that root,
  // resolved there, gives the target back unchanged.
  std::string root = webRoot(documentPath);
  if (root.empty()) {
    size_t slash = documentPath.find_last_of("\\/");
    if (slash != std::string::npos) root = shareRoot(documentPath.substr(0, slash + 1), nullptr);
  }
  if (!root.empty() && target.size() > root.size() && target.compare(0, root.size(), root) == 0)
    return linkedPdfPath(root, target.substr(root.size())) == target;
  // Elsewhere only a local path that resolves to itself: absolute, or,
  // beside a document named relatively, relative as its name is.
  const bool relativeDocument = root.empty() && !documentPath.empty() && !isSep(documentPath[0]) &&
                                !startsWithNoCase(documentPath, "http://") &&
                                !(documentPath.size() >= 2 && isAlpha(documentPath[0]) && documentPath[1] == ':');
  return linkedPdfPath(relativeDocument ? std::string() : documentPath, target) == target;
}
