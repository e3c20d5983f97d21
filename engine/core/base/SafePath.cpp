#include "engine/core/base/SafePath.h"

#include <cstring>
#include <vector>

#include "engine/core/base/TextScan.h"
#include "platform/Paths.h"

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

bool hasWildcard(const std::string& s) { return s.find_first_of("*?\"<>|") != std::string::npos; }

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

// A name of a PDF file: ".pdf" (any case) after a base name of its own.
bool namesPdf(const std::string& path) {
  if (!endsWithNoCase(path, ".pdf")) return false;
  size_t base = path.find_last_of("\\/");
  return path.size() - (base == std::string::npos ? 0 : base + 1) > 4;
}

// A path of an address: escapes that would turn into separators, dots,
// escapes, fragments, queries or control characters on the server make it
// another path than the one checked here.
bool plainAddressPath(const std::string& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    // Two digits before the end (the string's terminator is no digit).
    uint32_t c = 0;
    if (!parseHexDigits(path.c_str() + i + 1, 2, &c)) return false;
    if (c < 0x20 || c == 0x7F || std::strchr("/\\.%#?:", c)) return false;
  }
  return true;
}

// Where a document was opened from; its links may only lead to that place.
struct Place {
  enum Kind { nowhere, localDisk, networkShare, webServer } kind = nowhere;
  // "C:\", "\", "/" or "" (a relative name) for local documents,
  // "\\server\share\" for a share, "http://authority/" for a web server.
  std::string root;
  std::string server, share;  // of a share, as the document names them
  std::string authority;      // of a web server
  std::vector<std::string> folder;  // the document's folder below root
  char sep = '\\';
  bool rooted = true;
};

bool validShareName(const std::string& s) {
  if (s.empty() || s == "." || s == ".." || s.find(':') != std::string::npos || hasWildcard(s)) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// "\\server\share" at the start of path (any separators): the two names and
// the offset of what follows; false for device and NT forms (\\.\, \\?\),
// a missing share and names that no share has.
bool splitShare(const std::string& path, std::string* server, std::string* share, size_t* rest) {
  if (path.size() < 2 || !isSep(path[0]) || !isSep(path[1])) return false;
  size_t serverEnd = path.find_first_of("\\/", 2);
  if (serverEnd == std::string::npos) return false;
  size_t shareEnd = path.find_first_of("\\/", serverEnd + 1);
  if (shareEnd == std::string::npos) shareEnd = path.size();
  *server = path.substr(2, serverEnd - 2);
  *share = path.substr(serverEnd + 1, shareEnd - serverEnd - 1);
  *rest = shareEnd;
  return validShareName(*server) && validShareName(*share);
}

Place placeOf(const std::string& documentPath) {
  Place p;
  const std::string& d = documentPath;
  std::string below;  // the document's path below its root
  if (startsWithNoCase(d, "http://")) {
    size_t end = d.find_first_of("/?#", 7);
    p.authority = d.substr(7, end == std::string::npos ? std::string::npos : end - 7);
    if (p.authority.empty() || p.authority.find('\\') != std::string::npos) return Place();
    for (unsigned char c : p.authority)
      if (c <= 0x20 || c == 0x7F) return Place();
    p.kind = Place::webServer;
    p.root = d.substr(0, 7) + p.authority + "/";
    p.sep = '/';
    if (end != std::string::npos && d[end] == '/') below = d.substr(end + 1, d.find_first_of("?#", end) - end - 1);
  } else if (d.size() >= 2 && isSep(d[0]) && isSep(d[1])) {
    size_t rest = 0;
    if (!splitShare(d, &p.server, &p.share, &rest) || rest >= d.size()) return Place();
    p.kind = Place::networkShare;
    p.root = "\\\\" + p.server + "\\" + p.share + "\\";
    below = d.substr(rest);
  } else if (d.size() >= 3 && isAlpha(d[0]) && d[1] == ':' && isSep(d[2])) {
    p.kind = Place::localDisk;
    p.root = d.substr(0, 2) + "\\";
    below = d.substr(3);
  } else if (!d.empty() && isSep(d[0])) {
    p.kind = Place::localDisk;
    p.root = std::string(1, d[0]);
    p.sep = d[0];
    below = d.substr(1);
  } else {
    // A relative name, or none: beside the current folder. A colon here is
    // a drive-relative name, a scheme or a stream.
    p.kind = Place::localDisk;
    p.rooted = false;
    p.sep = d.find('\\') != std::string::npos ? '\\' : '/';
    below = d;
  }
  if (p.kind != Place::webServer && d.find(':', p.root.size()) != std::string::npos) return Place();
  size_t slash = below.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string() : below.substr(0, slash);
  if (hasWildcard(folder) || !normaliseParts(folder, p.rooted, &p.folder)) return Place();
  if (p.kind == Place::webServer && !plainAddressPath(folder)) return Place();
  return p;
}

// A link's name resolved on a web server: relative to the document's
// folder, rooted at the server, or an address on that same server. The
// engine's file names carry backslashes where the document had slashes.
std::string webTarget(const Place& p, std::string name) {
  name = name.substr(0, name.find('#'));  // the fragment never reaches the server
  for (char& c : name)
    if (c == '\\') c = '/';
  size_t q = name.find('?');
  std::string path = name.substr(0, q), query = q == std::string::npos ? std::string() : name.substr(q);
  // No colon after the scheme: the byte source reads "ext:" anywhere as an
  // entry of a local archive.
  if (query.find(':') != std::string::npos) return std::string();
  if (!namesPdf(path) || !plainAddressPath(path)) return std::string();
  bool rooted = false;
  if (startsWithNoCase(path, "http://")) {
    size_t end = path.find('/', 7);
    if (end == std::string::npos || !equalsNoCase(path.substr(7, end - 7), p.authority.c_str())) return std::string();
    path = path.substr(end);
    rooted = true;
  }
  if (path.find(':') != std::string::npos) return std::string();
  if (!path.empty() && path[0] == '/') rooted = true;
  std::vector<std::string> parts;
  if (!rooted) parts = p.folder;
  if (!normaliseParts(path, true, &parts) || parts.empty()) return std::string();
  std::string result = joinParts(p.root, parts, '/');
  return namesPdf(result) ? result + query : std::string();
}

// A link's name resolved as a file: on the document's own share, or, for a
// local document, anywhere local.
std::string fileTarget(const Place& p, const std::string& name) {
  if (name.find('?') != std::string::npos) return std::string();
  std::string n = name;
  // The PDF form of an absolute name: /C/dir/file.pdf.
  if (n.size() >= 3 && n[0] == '/' && isAlpha(n[1]) && n[2] == '/') n = std::string(1, n[1]) + ":\\" + n.substr(3);
  if (!namesPdf(n)) return std::string();
  std::string root, rest;
  bool rooted = true;
  char sep = p.sep;
  if (n.size() >= 2 && isSep(n[0]) && isSep(n[1])) {
    // \\server\share, //server, \\?\, \\.\ and their mixed-slash forms:
    // only the document's own share, by its names in any case.
    std::string server, share;
    size_t after = 0;
    if (p.kind != Place::networkShare || !splitShare(n, &server, &share, &after) ||
        !equalsNoCase(server, p.server.c_str()) || !equalsNoCase(share, p.share.c_str()))
      return std::string();
    root = p.root;
    rest = n.substr(after);
  } else if (n.size() >= 3 && isAlpha(n[0]) && n[1] == ':' && isSep(n[2])) {
    if (p.kind != Place::localDisk) return std::string();
    root = n.substr(0, 2) + "\\";
    rest = n.substr(3);
    sep = '\\';
  } else if (isSep(n[0])) {
    // Rooted: at the root of the document's drive or share, not of the
    // current drive (which may be a share).
    root = p.rooted ? p.root : std::string(1, n[0]);
    if (!p.rooted) sep = n[0];
    rest = n;
  } else {
    root = p.root;
    rooted = p.rooted;
    rest = joinParts(std::string(), p.folder, '\\') + "\\" + n;
  }
  // A colon other than a drive letter's: URLs, "file:", streams,
  // drive-relative names.
  if (rest.find(':') != std::string::npos) return std::string();
  std::vector<std::string> parts;
  if (!normaliseParts(rest, rooted, &parts) || parts.empty()) return std::string();
  std::string result = joinParts(root, parts, sep);
  // Read again, /a/x.pdf would be the PDF form of a:\x.pdf.
  if (result.size() >= 3 && result[0] == '/' && isAlpha(result[1]) && result[2] == '/') return std::string();
  return namesPdf(result) ? result : std::string();
}

std::string resolveIn(const Place& p, const std::string& name) {
  if (p.kind == Place::nowhere || name.empty() || name.size() > maxLinkedPath) return std::string();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || std::strchr("*\"<>|", c)) return std::string();
  std::string result = p.kind == Place::webServer ? webTarget(p, name) : fileTarget(p, name);
  return result.size() > maxLinkedPath ? std::string() : result;
}

// The engine's targets are absolute (or relative as the document's own
// name is): resolved again from the document's root, one gives itself back
// unchanged.
bool targetAllowedIn(Place p, const std::string& target) {
  p.folder.clear();
  return !target.empty() && resolveIn(p, target) == target;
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

std::string absoluteDocumentPath(const std::string& documentPath) {
  const std::string& d = documentPath;
  if (d.empty() || startsWithNoCase(d, "http://") || (d.size() >= 2 && isSep(d[0]) && isSep(d[1])) ||
      (d.size() >= 3 && isAlpha(d[0]) && d[1] == ':' && isSep(d[2])))
    return d;
  std::string full = platform::fullPath(d);
  return full.empty() ? d : full;
}

std::string linkedPdfPath(const std::string& documentPath, const std::string& name) {
  // Only what the check where the target is used accepts: the document's own
  // folder can hold what no link may (control characters, a colon in an
  // address), and a target refused there would be a link that fails late.
  const Place place = placeOf(documentPath);
  std::string target = resolveIn(place, name);
  return targetAllowedIn(place, target) ? target : std::string();
}

bool linkedPdfTargetAllowed(const std::string& documentPath, const std::string& target) {
  return targetAllowedIn(placeOf(documentPath), target);
}
