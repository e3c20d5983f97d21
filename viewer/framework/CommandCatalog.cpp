/*
 * Groups menu items into named categories for the Customize dialog. add() drops ids that offered()
 * refuses and cleans menu and item texts with plainText(). It then appends each id once to its
 * category and once to a flat list of every command. Categories and the flat list keep the order
 * in which things were first seen, and each id keeps the first non-empty text given for it.
 * menuCommands() hands out one function-local catalog that is shared by all callers.
 */
#include "viewer/framework/CommandCatalog.h"

#include <algorithm>

#include "viewer/framework/CommandIds.h"

namespace fw {

std::string CommandCatalog::plainText(const std::string& itemText) {
  // Worked example: "P&age...\tCtrl+Shift+N" is cut at the tab to "P&age...", the '&' is dropped
  // to give "Page...", and the trailing dots are trimmed to give "Page".
  std::string s = itemText.substr(0, itemText.find('\t'));
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // An "&&" pair emits one literal '&' and skips its second half; a single '&' is a mnemonic
      // marker and is dropped, even when it is last.
      if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
      continue;
    }
    out += s[i];
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  size_t first = out.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : out.substr(first);
}

bool CommandCatalog::offered(uint32_t id) {
  if (id == 0 || id >= 0xF000) return false;  // system commands and document windows
  // The recent-file range is inclusive at both ends, so 57616 and 57631 are both refused.
  return id < cmd::recentFileFirst || id > cmd::recentFileLast;
}

void CommandCatalog::add(const std::string& menu, uint32_t id, const std::string& itemText) {
  if (!offered(id)) return;
  std::string name = plainText(menu);
  auto it = std::find_if(categories_.begin(), categories_.end(), [&](const Category& c) { return c.name == name; });
  // A menu name not seen before appends a new category, so categories keep the order in which
  // menus were first added.
  if (it == categories_.end()) it = categories_.insert(categories_.end(), Category{name, {}});
  if (std::find(it->ids.begin(), it->ids.end(), id) == it->ids.end()) it->ids.push_back(id);
  if (std::find(all_.begin(), all_.end(), id) == all_.end()) all_.push_back(id);
  std::string text = plainText(itemText);
  // The first non-empty text wins; the same id seen later under another menu keeps its earlier
  // name.
  if (!text.empty() && !texts_.count(id)) texts_[id] = text;
}

void CommandCatalog::clear() {
  categories_.clear();
  all_.clear();
  texts_.clear();
}

std::vector<std::string> CommandCatalog::categories() const {
  std::vector<std::string> out;
  for (const Category& c : categories_) out.push_back(c.name);
  return out;
}

std::vector<uint32_t> CommandCatalog::commands(const std::string& category) const {
  // This is the flat list, in the order ids were first added across all menus.
  if (category == allCommands) return all_;
  for (const Category& c : categories_)
    if (c.name == category) return c.ids;
  return {};
}

std::string CommandCatalog::text(uint32_t id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

CommandCatalog& menuCommands() {
  static CommandCatalog catalog;
  return catalog;
}

}  // namespace fw
