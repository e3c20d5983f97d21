// The most-recently-used file list: newest first, a fixed number of
// entries, kept in the profile section "Recent File List" as "File1"..
#pragma once

#include <string>
#include <vector>

namespace fw {

class Profile;

class RecentFileList {
 public:
  static constexpr const char* section = "Recent File List";
  static constexpr const char* entryFormat = "File%d";
  // Capacity is kept within 1 to 16.
  explicit RecentFileList(int capacity);
  int capacity() const { return capacity_; }
  const std::vector<std::string>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  // Puts path first; an equal entry (compared without regard to case) moves
  // up instead of being repeated; the oldest falls off beyond capacity.
  // Empty paths are ignored.
  void add(const std::string& path);
  void remove(size_t index);
  void clear() { entries_.clear(); }
  // Reads File1..FileN, skipping gaps and duplicates.
  void load(Profile& profile);
  // Writes File1..FileN and removes the values of free slots.
  void save(Profile& profile) const;
  // Menu text of entry index: "&1 path" with '&' in the path doubled;
  // paths longer than maxChars keep the drive and the file name around
  // "...".
  std::string menuText(size_t index, size_t maxChars = 60) const;

 private:
  int capacity_;
  std::vector<std::string> entries_;
};

}  // namespace fw
