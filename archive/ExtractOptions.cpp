#include "archive/ExtractOptions.h"

#include <cstring>

namespace arc {

bool ExtractOptions::askPassword() {
  if (!callback) return false;
  char buf[129];
  std::memset(buf, 0, sizeof buf);
  if (callback(kArcMsgPassword, userData, reinterpret_cast<intptr_t>(buf), 128) == -1) return false;
  buf[127] = 0;  // the callback may fill the whole buffer
  password = buf;
  std::memset(buf, 0, sizeof buf);
  return true;
}

}  // namespace arc
