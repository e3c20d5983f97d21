/*
 * Gives the single process-wide ControlState, created on first call and never destroyed, and swaps
 * colour slots one to six.
 */
#include "viewer/control/ControlState.h"

namespace viewctl {

ControlState& controlState() {
  static ControlState* state = new ControlState();  // lives to process end
  return *state;
}

uint32_t setControlColor(int number, uint32_t color) {
  if (number < 1 || number > 6) return 0;
  uint32_t& slot = controlState().colors[number - 1];
  uint32_t previous = slot;
  slot = color;
  return previous;
}

}  // namespace viewctl
