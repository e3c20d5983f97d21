/*
 * Parses the version out of the fetched text, compares it with the compiled running version and
 * builds the updater's command line. Only integers leave parseVersionText; formatVersion rebuilds
 * text from them and quoteArgument escapes each argument, so the command line holds only those
 * numbers and local paths.
 */
#include "viewer/app/UpdateVersion.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace pgapp {

const char kRunningVersionText[] = "2.2.8195.82";

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Longest version group taken; the rest of a longer group is ignored.
constexpr size_t kMaxGroup = 259;

}  // namespace

// For "pg-2.2.8195.83.exe", r is the dot before "exe", the scan moves left over digits and dots to
// the '-', and the group "2.2.8195.83" gives {2,2,8195,83}; a dot right after the stop character
// is skipped.
bool parseVersionText(const std::string& text, VersionNumbers* out) {
  size_t r = text.rfind('.');
  if (r == std::string::npos || r == 0) return false;
  size_t i = r - 1;
  while (i > 0 && (isDigit(text[i]) || text[i] == '.')) --i;
  // The group must follow a character other than a digit or a dot, and that
  // character may not be the text's first.
  if (i == 0) return false;
  size_t start = i + 1;
  if (start < r && text[start] == '.') ++start;
  if (start >= r) return false;
  std::string group = text.substr(start, std::min(r - start, kMaxGroup));
  VersionNumbers v = {-1, -1, -1, -1};
  size_t piece = 0, pos = 0;
  // At most four pieces are taken and fewer leave -1; a piece is summed in long long and refused
  // once past INT_MAX, before it can overflow.
  while (piece < 4) {
    size_t dot = group.find('.', pos);
    std::string s = group.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    long long value = 0;
    for (char c : s) {
      value = value * 10 + (c - '0');
      if (value > INT_MAX) return false;  // no number of ours is that large
    }
    v[piece++] = int(value);
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  *out = v;
  return true;
}

bool isNewerVersion(const VersionNumbers& v) {
  for (size_t i = 0; i < 4; ++i) {
    if (v[i] != kRunningVersion[i]) return v[i] > kRunningVersion[i];
  }
  return false;
}

bool isNewerVersion(const std::string& text) {
  VersionNumbers v;
  return parseVersionText(text, &v) && isNewerVersion(v);
}

std::string formatVersion(const VersionNumbers& v) {
  std::string s;
  for (int n : v) {
    if (n < 0) break;
    if (!s.empty()) s += '.';
    s += std::to_string(n);
  }
  return s;
}

std::string trimVersionText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::string quoteArgument(const std::string& arg) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

std::string buildUpdaterCommandLine(const std::string& updaterPath, const VersionNumbers& version,
                                    const std::string& programFolder, const std::string& modulePath) {
  // The last argument is one quoted string: the module path, " -d", then the updater path.
  return quoteArgument(updaterPath) + " " + quoteArgument(formatVersion(version)) + " " +
         quoteArgument(programFolder) + " " + quoteArgument(modulePath + " -d" + updaterPath);
}

}  // namespace pgapp
