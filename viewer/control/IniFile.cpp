/*
 * Parses a profile-format file into sections of trimmed raw lines and answers lookups from them.
 * load reads at most maxFileBytes and hands the bytes to parse, which drops blank and ';' lines
 * and any line before the first section header. Each '[' line starts a new Section, so a repeated
 * name makes a second one that find never reaches. Lookups match names without regard to ASCII
 * case, split lines only when asked, and cut results to the caller's buffer size.
 */
#include "viewer/control/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace viewctl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && isBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string unquote(const std::string& v) {
  // Both ends must hold the same quote character; a lone quote or mismatched pair stays as
  // written.
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

std::string cut(std::string s, size_t maxChars) {
  if (maxChars == 0) return std::string();
  // One character is kept for the terminator: maxChars 5 turns "abcdef" into "abcd", and 0 gives
  // an empty string.
  if (s.size() > maxChars - 1) s.resize(maxChars - 1);
  return s;
}

}  // namespace

bool splitIniLine(const std::string& line, std::string* name, std::string* value) {
  // Only the first '=' splits, so "a=b=c" yields name "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *name = trim(line.substr(0, eq));
  *value = unquote(trim(line.substr(eq + 1)));
  return true;
}

bool IniFile::load(const std::string& path) {
  sections_.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> data;
  char buf[8192];
  size_t n;
  while (data.size() < maxFileBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // The last chunk is trimmed so the data stops exactly at the limit.
    size_t take = std::min(n, maxFileBytes - data.size());
    data.insert(data.end(), buf, buf + take);
  }
  std::fclose(f);
  parse(data.data(), data.size());
  return true;
}

void IniFile::parse(const char* data, size_t size) {
  sections_.clear();
  if (!data) return;
  if (size > maxFileBytes) size = maxFileBytes;
  size_t pos = 0;
  // A UTF-8 byte-order mark left by an editor is not part of the first line.
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) pos = 3;
  Section* current = nullptr;
  while (pos < size) {
    const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
    size_t end = nl ? (size_t)(nl - data) : size;
    std::string line = trim(std::string(data + pos, end - pos));
    // With no newline, end is size, so pos passes size and the loop ends.
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Without a closing ']', the rest of the line is the name.
      std::string name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections_.push_back(Section{name, {}});
      current = &sections_.back();
      continue;
    }
    if (current) current->lines.push_back(line);
  }
}

const IniFile::Section* IniFile::find(const char* section) const {
  for (const Section& s : sections_)
    if (sameName(s.name, section)) return &s;
  return nullptr;
}

bool IniFile::hasSection(const char* section) const { return find(section) != nullptr; }

std::string IniFile::value(const char* section, const char* key, const char* def, size_t maxChars) const {
  if (const Section* s = find(section)) {
    std::string name, v;
    for (const std::string& line : s->lines)
      if (splitIniLine(line, &name, &v) && sameName(name, key)) return cut(v, maxChars);
  }
  return cut(def ? def : "", maxChars);
}

std::vector<std::string> IniFile::sectionLines(const char* section, size_t maxChars) const {
  std::vector<std::string> out;
  const Section* s = find(section);
  if (!s || maxChars < 2) return out;
  // The system returns the lines one after another, each with a
  // terminator, and one more terminator at the end.
  size_t used = 1;
  for (const std::string& line : s->lines) {
    // For example, with maxChars 10, lines "a=1" and "bb=2" take 1+4+5 = 10 and both fit; a third
    // line would not.
    if (used + line.size() + 1 > maxChars) break;
    used += line.size() + 1;
    out.push_back(line);
  }
  return out;
}

}  // namespace viewctl
