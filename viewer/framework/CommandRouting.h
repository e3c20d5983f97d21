// Command routing without windows: command targets with tables of command
// and update handlers, and the walk of a route (view, document, child
// frame, main frame, application) that hands a command to the first target
// that has a handler for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

// What an update handler changes on the element that shows a command (a
// menu item, a toolbar button, a status pane). Each element kind has its
// own implementation; the handler does not know which it talks to.
class CommandState {
 public:
  virtual ~CommandState() = default;
  uint32_t id() const { return id_; }
  virtual void enable(bool on) = 0;
  // 0 clear, 1 checked, 2 indeterminate.
  virtual void setCheck(int check) = 0;
  virtual void setRadio(bool on) = 0;
  virtual void setText(const std::string& text) = 0;
  // True once some handler has answered for the command.
  bool handled() const { return handled_; }
  void setHandled() { handled_ = true; }
  void setId(uint32_t id) {
    id_ = id;
    handled_ = false;
  }

 protected:
  uint32_t id_ = 0;
  bool handled_ = false;
};

// The element state that update handlers produced, for elements that draw
// themselves from it (toolbars, the ribbon, status panes) and for tests.
struct CommandStateRecord : CommandState {
  bool enabled = true;
  int check = 0;
  bool radio = false;
  bool textSet = false;
  std::string text;
  void enable(bool on) override { enabled = on; }
  void setCheck(int c) override { check = c; }
  void setRadio(bool on) override { radio = on; check = on ? 1 : 0; }
  void setText(const std::string& t) override {
    text = t;
    textSet = true;
  }
  void reset(uint32_t id) {
    setId(id);
    enabled = true;
    check = 0;
    radio = false;
    textSet = false;
    text.clear();
  }
};

using CommandHandler = std::function<void(uint32_t id)>;
using UpdateHandler = std::function<void(CommandState& state)>;

// A target's own tables: single commands and inclusive ranges.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  void onCommand(uint32_t id, CommandHandler h) { onCommandRange(id, id, std::move(h)); }
  void onCommandRange(uint32_t first, uint32_t last, CommandHandler h);
  void onCommandUpdate(uint32_t id, UpdateHandler h) { onCommandUpdateRange(id, id, std::move(h)); }
  void onCommandUpdateRange(uint32_t first, uint32_t last, UpdateHandler h);

  // Runs this target's handler for id; false when it has none. Targets
  // that route further (a frame to its view) override the two routes.
  virtual bool handleCommand(uint32_t id);
  // Runs this target's update handler; a command with a handler but no
  // update handler counts as enabled.
  virtual bool handleUpdate(CommandState& state);
  bool hasCommand(uint32_t id) const;

 private:
  struct CommandEntry {
    uint32_t first, last;
    CommandHandler handler;
  };
  struct UpdateEntry {
    uint32_t first, last;
    UpdateHandler handler;
  };
  std::vector<CommandEntry> commands_;
  std::vector<UpdateEntry> updates_;
};

// The route of one command: its targets in order, empty slots skipped.
// The first target that handles the command ends the walk.
bool routeCommand(const std::vector<CommandTarget*>& route, uint32_t id);
// Update: the first target with an update handler or a command handler
// decides; when none has either, the element is disabled (a command
// nobody handles cannot be chosen). Returns whether some target answered.
bool routeUpdate(const std::vector<CommandTarget*>& route, CommandState& state, bool disableUnhandled = true);

}  // namespace fw
