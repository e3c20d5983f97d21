#include "archive/ShortNameFix.h"

#include "archive/CodePage.h"
#include "archive/PathNames.h"

namespace arc {

namespace {

// The folder part and name part of a path, in its wide form when it has one.
std::string ansiNamePart(const fsys::Path& p) {
  if (p.wide.empty()) return namePart(p.name);
  std::string ansi;
  if (!wideToAnsi(p.wide, ansi)) return std::string();
  return namePart(ansi);
}

fsys::Path sibling(const fsys::Path& p, const std::string& name) {
  if (p.wide.empty()) return fsys::Path{folderPart(p.name) + name, {}};
  size_t cut = p.wide.find_last_of(u"\\/");
  std::u16string folder = cut == std::u16string::npos ? std::u16string() : p.wide.substr(0, cut + 1);
  std::u16string wideName;
  if (!ansiToWide(name, wideName)) return fsys::Path();
  return fsys::Path{std::string(), folder + wideName};
}

}  // namespace

bool matchesOnlyShortName(const std::string& requested, const std::string& longName, const std::string& shortName) {
  return !shortName.empty() && !equalIgnoringCase(longName, shortName) && equalIgnoringCase(requested, shortName);
}

std::string shortNameFixTempName(int index) { return "rtmp" + std::to_string(index * 123); }

ShortNameFixResult fixShortName(const fsys::Path& requested, ShortNameOps& ops, bool keepPlaceholder) {
  std::string longName, shortName;
  if (!ops.find(requested, longName, shortName)) return ShortNameFixResult::None;
  std::string want = ansiNamePart(requested);
  if (want.empty() || !matchesOnlyShortName(want, longName, shortName)) return ShortNameFixResult::None;
  fsys::Path existing = sibling(requested, longName);
  fsys::Path temp;
  for (int i = 0; i < kShortNameFixTempNames; ++i) {
    fsys::Path t = sibling(requested, shortNameFixTempName(i));
    if (!ops.exists(t)) {
      temp = t;
      break;
    }
  }
  if (temp.name.empty() && temp.wide.empty()) return ShortNameFixResult::None;
  if (!ops.move(existing, temp)) return ShortNameFixResult::None;
  bool placeholder = ops.createPlaceholder(requested);
  if (!ops.move(temp, existing)) {
    // The file must not stay under the temporary name: free its own name
    // of the placeholder and try once more.
    if (placeholder) ops.remove(requested);
    ops.move(temp, existing);
    return ShortNameFixResult::None;
  }
  if (!placeholder) return ShortNameFixResult::None;
  // A short name derived from the long one comes back with the file.
  std::string again, againShort;
  bool kept = ops.find(existing, again, againShort) && equalIgnoringCase(againShort, want);
  if (kept && keepPlaceholder) return ShortNameFixResult::Held;
  ops.remove(requested);
  return kept ? ShortNameFixResult::StillTaken : ShortNameFixResult::Freed;
}

}  // namespace arc
