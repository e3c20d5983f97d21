// The ribbon's quick-access toolbar without windows: its commands in
// order, added and removed by the user from the ribbon's own commands, and
// kept in the profile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class Profile;

class QuickAccessList {
 public:
  static constexpr size_t maxCommands = 32;
  QuickAccessList() = default;
  explicit QuickAccessList(std::vector<uint32_t> defaults) : defaults_(defaults), commands_(std::move(defaults)) {}
  const std::vector<uint32_t>& commands() const { return commands_; }
  const std::vector<uint32_t>& defaults() const { return defaults_; }
  bool contains(uint32_t id) const;
  // At the end; false for 0, a command already there or a full toolbar.
  bool add(uint32_t id);
  bool remove(uint32_t id);
  void reset() { commands_ = defaults_; }
  // Section "Ribbon", value "QuickAccess" ("id,id,..."; empty for none).
  // Read back, commands outside `known` and repeats are left out; a
  // missing or broken value leaves the list as it is (false).
  void save(Profile& profile) const;
  bool load(Profile& profile, const std::vector<uint32_t>& known);

 private:
  std::vector<uint32_t> defaults_;
  std::vector<uint32_t> commands_;
};

}  // namespace fw
