// The commands of a frame's menus without windows, for the Customize
// dialog: each top menu a category (File, Edit, View, ...) holding the
// commands of its items and their submenus in menu order, and every
// command's item text as a name for a toolbar button that has no picture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fw {

class CommandCatalog {
 public:
  // The category that lists every command, after the menus'.
  static constexpr const char* allCommands = "All Commands";

  // An item of the top menu `menu`, its text as the menu has it
  // ("&Open...\tCtrl+O"). Entries the framework fills itself (recent
  // files, document windows, system commands) and repeats are left out.
  void add(const std::string& menu, uint32_t id, const std::string& itemText);
  void clear();
  bool empty() const { return categories_.empty(); }
  // The menus' names without their mnemonics, in the order first seen.
  std::vector<std::string> categories() const;
  // A menu's commands in menu order; allCommands: every command once.
  std::vector<uint32_t> commands(const std::string& category) const;
  // The command's item text as a name; empty when no menu holds it.
  std::string text(uint32_t id) const;
  // "P&age...\tCtrl+Shift+N" as "Page": no mnemonic, shortcut or dots.
  static std::string plainText(const std::string& itemText);
  // Commands the menus show that the framework makes itself.
  static bool offered(uint32_t id);

 private:
  struct Category {
    std::string name;
    std::vector<uint32_t> ids;
  };
  std::vector<Category> categories_;
  std::vector<uint32_t> all_;
  std::map<uint32_t, std::string> texts_;
};

// The main frame's menus, filled when the frame loads them.
CommandCatalog& menuCommands();

}  // namespace fw
