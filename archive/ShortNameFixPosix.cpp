#include "archive/ShortNameFix.h"

namespace arc {

// No short names here.
ShortNameFixResult fixShortNameOnDisk(const fsys::Path&, bool) { return ShortNameFixResult::None; }

}  // namespace arc
