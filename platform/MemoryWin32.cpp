#include "platform/Memory.h"

namespace platform {

// Large pages need a privilege users do not hold: the block keeps small ones.
void adviseWholeWrite(void*, size_t) {}

}  // namespace platform
