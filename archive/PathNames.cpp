/*
 * Path-name helpers for archive entries: splitting paths into folder, name and extension,
 * rewriting stored names into relative paths, checking device and unusable names, matching
 * wildcard masks, building alternate-stream paths and deriving volume names. convertPath strips
 * drive, share and leading dot-and-separator prefixes, and streamPath reuses it for stream names.
 * makeSafeRelative rebuilds a path component by component. wildcardMatch splits mask and name with
 * namePart and folderPart, decides on the folders, then hands the name parts to matchNamePart.
 * firstVolumeCandidate and nextVolumeName share volumeNumber to find the digits that count
 * volumes.
 */
#include "archive/PathNames.h"

#include <cctype>

#include "archive/CodePage.h"

namespace arc {

bool isSeparator(char16_t c) { return c == '\\' || c == '/'; }

// Splits after the last separator of either kind, or after a drive prefix such as "c:file";
// "a\b.txt" gives "b.txt".
std::string namePart(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  if (p != std::string::npos) return path.substr(p + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(2);
  return path;
}

// Everything before the name part, separator included: "a\b.txt" gives "a\".
std::string folderPart(const std::string& path) { return path.substr(0, path.size() - namePart(path).size()); }

bool hasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A dot counts only inside the name part, so "dir.v2\file" has no extension; the position returned
// is that of the dot.
size_t extensionPos(const std::string& path) {
  size_t start = path.size() - namePart(path).size();
  size_t dot = path.rfind('.');
  return dot != std::string::npos && dot >= start ? dot : std::string::npos;
}

void setExtension(std::string& path, const std::string& ext) {
  size_t dot = extensionPos(path);
  if (dot != std::string::npos) path.resize(dot);
  path += "." + ext;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAnsi(a[i]) != upperAnsi(b[i])) return false;
  return true;
}

namespace {

template <class S>
S convertPathT(const S& in) {
  using C = typename S::value_type;
  // start ends up just after the last "\..\" (either separator kind), and everything before it is
  // dropped: "a\..\..\b" keeps only "b".
  size_t start = 0;
  for (size_t i = 0; i + 3 < in.size() + 1; ++i) {
    if (i + 4 <= in.size() && isSeparator(in[i]) && in[i + 1] == C('.') && in[i + 2] == C('.') &&
        isSeparator(in[i + 3]))
      start = i + 4;
  }
  S s = in.substr(start);
  // Loops until a pass changes nothing, because one removal can expose another prefix: ".\c:x"
  // loses ".\" in the first pass and "c:" in the second.
  for (bool changed = true; changed;) {
    changed = false;
    if (s.size() >= 2 && s[1] == C(':')) {
      s.erase(0, 2);
      changed = true;
    }
    if (s.size() >= 2 && isSeparator(s[0]) && isSeparator(s[1])) {
      // \\server\share\ prefix
      size_t p = 2;
      int parts = 0;
      // Skips past the separator that ends the share name; with fewer than two further separators
      // nothing is removed.
      while (p < s.size() && parts < 2) {
        if (isSeparator(s[p])) ++parts;
        ++p;
      }
      if (parts == 2) {
        s.erase(0, p);
        changed = true;
      }
    }
    // Drops a leading run of dots and separators up to its last separator, so a name that starts
    // with dots after it stays: "\..x" becomes "..x".
    size_t run = 0, lastSep = S::npos;
    while (run < s.size() && (isSeparator(s[run]) || s[run] == C('.'))) {
      if (isSeparator(s[run])) lastSep = run;
      ++run;
    }
    if (lastSep != S::npos) {
      s.erase(0, lastSep + 1);
      changed = true;
    }
  }
  // A lone ".." with no separator left is dropped too.
  if (s.size() == 2 && s[0] == C('.') && s[1] == C('.')) s.clear();
  return s;
}

std::string asciiUpper(const std::string& s) {
  std::string r;
  for (char c : s) r.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  return r;
}

template <class S>
S makeSafeRelativeT(const S& in) {
  using C = typename S::value_type;
  S out;
  size_t i = 0;
  // i may equal the size so that a trailing empty component is visited; components are split on
  // either separator and joined again with backslashes.
  while (i <= in.size()) {
    size_t j = i;
    while (j < in.size() && !isSeparator(in[j])) ++j;
    S comp = in.substr(i, j - i);
    i = j + 1;
    size_t keep = comp.size();
    while (keep > 0 && (comp[keep - 1] == C('.') || comp[keep - 1] == C(' '))) --keep;
    if (keep == 0) continue;  // ".", "..", ". ." and the like
    for (C& c : comp)
      if (c == C(':')) c = C('_');
    std::string ascii;
    // Units outside ASCII become '?' only for the device check; comp itself keeps them.
    for (size_t k = 0; k < comp.size(); ++k) ascii.push_back(comp[k] < 0x80 && comp[k] >= 0 ? char(comp[k]) : '?');
    // "con.txt" becomes "_con.txt".
    if (isDeviceName(ascii)) comp.insert(comp.begin(), C('_'));
    if (!out.empty()) out.push_back(C('\\'));
    out += comp;
  }
  return out;
}

}  // namespace

std::string convertPath(const std::string& name) { return convertPathT(name); }
std::u16string convertPath(const std::u16string& name) { return convertPathT(name); }
std::string makeSafeRelative(const std::string& name) { return makeSafeRelativeT(name); }
std::u16string makeSafeRelative(const std::u16string& name) { return makeSafeRelativeT(name); }

bool isDeviceName(const std::string& component) {
  // Windows ignores an extension and trailing spaces on device names.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = asciiUpper(base);
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* n : kNames)
    if (base == n) return true;
  // COM or LPT followed by exactly one digit, 0 included.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '0' &&
      base[3] <= '9')
    return true;
  return false;
}

bool isUsableName(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c >= 0x80) return false;
    // A colon is allowed only in the first two positions.
    if (c == ':' && i > 1) return false;
    if (std::string("?*<>|\"").find(char(c)) != std::string::npos) return false;
  }
  return true;
}

void makeUsableName(std::string& name, bool strict) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Without strict only wildcards and a colon past the second position are replaced; strict also
    // replaces control, non-ASCII and <>|" characters.
    bool bad = c == '?' || c == '*' || (c == ':' && i > 1);
    if (strict) bad = bad || c < 32 || c >= 0x80 || std::string("<>|\"").find(char(c)) != std::string::npos;
    if (bad) name[i] = '_';
  }
}

namespace {

bool eqc(char a, char b) { return upperAnsi(a) == upperAnsi(b); }

// Case-insensitive through upperAnsi: '?' takes exactly one character, and '*' tries the rest of
// the mask at each later position by recursion.
bool matchNamePart(const char* m, const char* n) {
  for (;;) {
    char mc = *m;
    if (mc == 0) return *n == 0;
    if (mc == '?') {
      if (*n == 0) return false;
      ++m;
      ++n;
      continue;
    }
    if (mc == '*') {
      if (m[1] == 0) return true;
      // "*.*" matches any name; "*." matches names with no dot or ending in one; "*.ext" without
      // wildcards compares from the first dot when the name has one dot, else tries ".ext" at each
      // position from the first dot, so "a.b.txt" matches "*.txt".
      if (m[1] == '.') {
        if (m[2] == '*' && m[3] == 0) return true;
        std::string nn(n);
        if (m[2] == 0) return nn.find('.') == std::string::npos || nn.back() == '.';
        std::string ext(m + 1);
        if (!hasWildcards(ext)) {
          size_t first = nn.find('.');
          if (first == std::string::npos) return false;
          if (nn.find('.', first + 1) == std::string::npos) return equalIgnoringCase(nn.substr(first), ext);
          for (size_t p = first; p <= nn.size(); ++p)
            if (matchNamePart(m + 1, n + p)) return true;
          return false;
        }
      }
      for (const char* p = n;; ++p) {
        if (matchNamePart(m + 1, p)) return true;
        if (*p == 0) return false;
      }
    }
    // A '.' in the mask may match the end of the name: mask "readme." matches "readme".
    if (*n == 0 && mc == '.') {
      ++m;
      continue;
    }
    if (*n == 0 || !eqc(mc, *n)) return false;
    ++m;
    ++n;
  }
}

bool startsWithIgnoringCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && equalIgnoringCase(s.substr(0, prefix.size()), prefix);
}

}  // namespace

bool wildcardMatch(const std::string& mask, const std::string& name, MatchMode mode) {
  std::string maskName = namePart(mask), nameName = namePart(name);
  std::string maskFolder = folderPart(mask), nameFolder = folderPart(name);
  if (mode != MatchMode::Names) {
    // Outside ExactPath a mask equal to the name or to a leading folder of it matches: "docs"
    // matches "docs" and "docs\a.txt" but not "docsx".
    if (mode != MatchMode::ExactPath && startsWithIgnoringCase(name, mask) &&
        (name.size() == mask.size() || isSeparator(name[mask.size()])))
      return true;
    // A mask equal to the name's folder, separator included, matches every file in it: "docs\"
    // matches "docs\a.txt".
    if (!nameFolder.empty() && equalIgnoringCase(mask, nameFolder)) return true;
    if (mode == MatchMode::Path || mode == MatchMode::ExactPath) {
      if (!equalIgnoringCase(maskFolder, nameFolder)) return false;
    } else if (hasWildcards(maskFolder)) {
      // With wildcards in the mask's folder, the whole mask is matched against the whole name.
      return startsWithIgnoringCase(nameName, "__rar_") ? false : matchNamePart(mask.c_str(), name.c_str());
    } else if (mode == MatchMode::SubPath || hasWildcards(mask)) {
      // SubPath, or wildcards in the name part: the name's folder need only start with the mask's
      // folder, so files in subfolders match.
      if (!maskFolder.empty() && !startsWithIgnoringCase(nameFolder, maskFolder)) return false;
    } else if (!equalIgnoringCase(maskFolder, nameFolder)) {
      return false;
    }
  }
  // Names whose name part starts with "__rar_" never match.
  if (startsWithIgnoringCase(nameName, "__rar_")) return false;
  return matchNamePart(maskName.c_str(), nameName.c_str());
}

std::u16string streamPath(const std::u16string& file, const uint8_t* data, size_t size) {
  std::u16string name;
  // Reads little-endian 16-bit units up to the first zero unit or the end; an odd last byte is
  // ignored.
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    name.push_back(c);
  }
  // The stream name must begin with ':'; convertPath then strips prefixes from the rest, and an
  // empty result gives no path.
  if (name.empty() || name[0] != u':') return {};
  std::u16string stream = convertPath(name.substr(1));
  if (stream.empty()) return {};
  // A one-character file name gets ".\" in front: "a" with stream "s" gives ".\a:s".
  std::u16string path = file.size() == 1 ? u".\\" + file : file;
  path += u':';
  path += stream;
  // Results of 1026 units or more are rejected.
  if (path.size() >= 1026) return {};
  return path;
}

namespace {

// The digits that number a volume under new numbering: the last group of
// digits of the name part, except that a digit further left before any "."
// ("name.part2of5.zpa") ends the group when a "." lies left of it.
bool volumeNumber(const std::string& name, size_t& groupStart, size_t& last) {
  size_t nameStart = name.size() - namePart(name).size();
  last = std::string::npos;
  for (size_t i = name.size(); i-- > nameStart;)
    if (isdigit(static_cast<unsigned char>(name[i]))) {
      last = i;
      break;
    }
  if (last == std::string::npos) return false;
  groupStart = last;
  while (groupStart > nameStart && isdigit(static_cast<unsigned char>(name[groupStart - 1]))) --groupStart;
  // Example: in "vol7x3" no '.' lies left of '7', so the group stays "3".
  for (size_t i = groupStart; i-- > nameStart;) {
    if (name[i] == '.') break;
    if (isdigit(static_cast<unsigned char>(name[i]))) {
      if (name.find('.', nameStart) < i) {
        last = i;
        groupStart = i;
        while (groupStart > nameStart && isdigit(static_cast<unsigned char>(name[groupStart - 1]))) --groupStart;
      }
      break;
    }
  }
  return true;
}

}  // namespace

std::string firstVolumeCandidate(const std::string& nameIn, bool newNumbering) {
  std::string name = nameIn;
  if (!newNumbering) {
    // Old numbering: the first volume carries the "zpa" extension.
    setExtension(name, "zpa");
    return name;
  }
  size_t groupStart, last;
  if (!volumeNumber(name, groupStart, last)) return name;
  // Keeps the group's width: "a.part07.zpa" becomes "a.part01.zpa".
  for (size_t i = groupStart; i < last; ++i) name[i] = '0';
  name[last] = '1';
  return name;
}

std::string nextVolumeName(const std::string& nameIn, bool oldNumbering) {
  std::string name = nameIn;
  size_t dot = extensionPos(name);
  // With no extension ".zpa" is appended; an empty, "exe" or "sfx" extension is replaced by "zpa".
  if (dot == std::string::npos) {
    name += ".zpa";
    dot = extensionPos(name);
  } else {
    std::string ext = name.substr(dot + 1);
    if (ext.empty() || equalIgnoringCase(ext, "exe") || equalIgnoringCase(ext, "sfx")) {
      name.resize(dot + 1);
      name += "zpa";
    }
  }
  if (oldNumbering) {
    // Extension letter, then two digits counting up with carry into the letter.
    if (name.size() < dot + 4 || !isdigit(static_cast<unsigned char>(name[dot + 2])) ||
        !isdigit(static_cast<unsigned char>(name[dot + 3]))) {
      name.resize(dot + 2);
      name += "00";
      return name;
    }
    size_t p = dot + 3;
    for (;;) {
      if (name[p] == '9') {
        name[p] = '0';
        if (p == dot + 1) break;
        --p;
        continue;
      }
      if (p == dot + 1) {
        name[p] = char(name[p] + 1);
        break;
      }
      if (isdigit(static_cast<unsigned char>(name[p]))) {
        name[p] = char(name[p] + 1);
        break;
      }
      name[p] = char(name[p] + 1);
      break;
    }
    return name;
  }
  // New numbering: find the volume number's last digit.
  size_t groupStart, last;
  // Without digits the name returns with only the extension adjusted.
  if (!volumeNumber(name, groupStart, last)) return name;
  size_t p = last;
  // Increments the group with carry; a group of nines grows by one digit: "part99" becomes
  // "part100".
  for (;;) {
    if (name[p] != '9') {
      name[p] = char(name[p] + 1);
      break;
    }
    name[p] = '0';
    if (p == groupStart) {
      name.insert(p, "1");
      break;
    }
    --p;
  }
  return name;
}

}  // namespace arc
