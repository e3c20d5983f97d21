/*
 * Keeps recent file paths newest first, at most capacity_ of them, and treats two paths as equal
 * when they match ignoring ASCII case, with '/' and '\' counted alike. add moves an entry to the
 * front and trims the list; load and save map entries in order to the profile values File1..FileN;
 * menuText shortens and escapes one entry for a menu.
 */
#include "viewer/framework/RecentFileList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "viewer/framework/Profile.h"

namespace fw {

namespace {
// Lengths must match first, so a path is never equal to a longer one that only differs in its
// trailing separators.
bool samePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = (char)std::tolower((unsigned char)a[i]), y = (char)std::tolower((unsigned char)b[i]);
    if (x == '/') x = '\\';
    if (y == '/') y = '\\';
    if (x != y) return false;
  }
  return true;
}

std::string entryName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, RecentFileList::entryFormat, n);
  return name;
}
}  // namespace

RecentFileList::RecentFileList(int capacity) : capacity_(std::clamp(capacity, 1, 16)) {}

void RecentFileList::add(const std::string& path) {
  if (path.empty()) return;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (samePath(entries_[i], path)) {
      entries_.erase(entries_.begin() + (std::ptrdiff_t)i);
      break;
    }
  }
  entries_.insert(entries_.begin(), path);
  // Only the last entry can overflow, because at most one equal entry was removed before the
  // insert.
  if (entries_.size() > (size_t)capacity_) entries_.resize((size_t)capacity_);
}

void RecentFileList::remove(size_t index) {
  if (index < entries_.size()) entries_.erase(entries_.begin() + (std::ptrdiff_t)index);
}

void RecentFileList::load(Profile& profile) {
  entries_.clear();
  for (int n = 1; n <= capacity_; ++n) {
    std::string path = profile.getString(section, entryName(n));
    if (path.empty()) continue;
    bool seen = false;
    // Later duplicates are dropped, so the earlier (newer) slot wins and the next entries move up.
    for (const std::string& e : entries_) seen = seen || samePath(e, path);
    if (!seen) entries_.push_back(path);
  }
}

void RecentFileList::save(Profile& profile) const {
  // Slots past the current size are removed so that stale values from a longer list do not come
  // back on the next load.
  for (int n = 1; n <= capacity_; ++n) {
    if ((size_t)n <= entries_.size())
      profile.writeString(section, entryName(n), entries_[(size_t)n - 1]);
    else
      profile.remove(section, entryName(n));
  }
}

std::string RecentFileList::menuText(size_t index, size_t maxChars) const {
  if (index >= entries_.size()) return std::string();
  std::string path = entries_[index];
  if (maxChars >= 8 && path.size() > maxChars) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string head = path.substr(0, std::min<size_t>(3, path.size()));
    // With maxChars 20, "C:\very\long\dir\report.txt" (27 chars) gives head "C:\" and name
    // "report.txt": 3 + 4 + 10 = 17 fits, so the text becomes "C:\...\report.txt".
    if (head.size() + 4 + name.size() <= maxChars)
      path = head + "...\\" + name;
    else
      path = name.size() > maxChars ? name.substr(0, maxChars - 3) + "..." : name;
  }
  std::string text = "&" + std::to_string(index + 1) + " ";
  for (char c : path) {
    // A single '&' would mark the next character as a mnemonic, so it is doubled to show it as
    // text.
    if (c == '&') text += '&';
    text += c;
  }
  return text;
}

}  // namespace fw
