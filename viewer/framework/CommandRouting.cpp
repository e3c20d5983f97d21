/*
 * Holds a command target's handler tables and walks a route of targets. Registration inserts at
 * the front and lookups scan from the front, so the newest entry covering an id wins, even across
 * overlapping ranges. handleUpdate() falls back to the command table, so a command with a handler
 * counts as enabled by default. routeUpdate() disables the element when no target on the route
 * answers.
 */
#include "viewer/framework/CommandRouting.h"

namespace fw {

void CommandTarget::onCommandRange(uint32_t first, uint32_t last, CommandHandler h) {
  // A later entry for the same command replaces the earlier one.
  commands_.insert(commands_.begin(), CommandEntry{first, last, std::move(h)});
}

void CommandTarget::onCommandUpdateRange(uint32_t first, uint32_t last, UpdateHandler h) {
  // Front insertion works as it does for commands: a newer update range shadows an older one that
  // overlaps it.
  updates_.insert(updates_.begin(), UpdateEntry{first, last, std::move(h)});
}

bool CommandTarget::hasCommand(uint32_t id) const {
  for (const CommandEntry& e : commands_)
    if (id >= e.first && id <= e.last) return true;
  return false;
}

bool CommandTarget::handleCommand(uint32_t id) {
  for (const CommandEntry& e : commands_) {
    if (id >= e.first && id <= e.last) {
      // Copy: the handler may change this target's tables.
      CommandHandler h = e.handler;
      h(id);
      return true;
    }
  }
  return false;
}

bool CommandTarget::handleUpdate(CommandState& state) {
  for (const UpdateEntry& e : updates_) {
    if (state.id() >= e.first && state.id() <= e.last) {
      UpdateHandler h = e.handler;
      h(state);
      // The state is marked handled after the handler returns, whatever the handler itself set.
      state.setHandled();
      return true;
    }
  }
  if (hasCommand(state.id())) {
    state.enable(true);
    state.setHandled();
    return true;
  }
  return false;
}

bool routeCommand(const std::vector<CommandTarget*>& route, uint32_t id) {
  for (CommandTarget* t : route)
    if (t && t->handleCommand(id)) return true;
  return false;
}

bool routeUpdate(const std::vector<CommandTarget*>& route, CommandState& state, bool disableUnhandled) {
  for (CommandTarget* t : route)
    if (t && t->handleUpdate(state)) return true;
  // With disableUnhandled false, an unanswered element keeps the state it already had.
  if (disableUnhandled) state.enable(false);
  return false;
}

}  // namespace fw
