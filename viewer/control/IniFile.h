// A read-only file in the Windows profile format: "[section]" lines, then
// "key=value" lines. Section and key names compare without regard to ASCII
// case; the first section and the first key of a name count. Values lose
// the blanks around them and one pair of enclosing quotes. Every result is
// bounded by the caller's buffer size, as the system's profile reader does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace viewctl {

class IniFile {
 public:
  // Larger files are read up to this many bytes.
  static constexpr size_t maxFileBytes = size_t(1) << 20;

  // False when the file cannot be opened for reading (the object is then
  // empty).
  bool load(const std::string& path);
  void parse(const char* data, size_t size);

  // The value, cut to at most maxChars - 1 characters; def when the section
  // or key is missing (def is cut the same way).
  std::string value(const char* section, const char* key, const char* def, size_t maxChars) const;
  // The section's lines (comments and blank lines left out), as long as
  // they fit with their terminators into maxChars characters.
  std::vector<std::string> sectionLines(const char* section, size_t maxChars) const;
  bool hasSection(const char* section) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;
  };
  const Section* find(const char* section) const;
  std::vector<Section> sections_;
};

// Splits "name=value" at the first "="; false without one. Both parts
// trimmed; quotes around the value removed.
bool splitIniLine(const std::string& line, std::string* name, std::string* value);

}  // namespace viewctl
