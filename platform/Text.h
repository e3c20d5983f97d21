// Text in the system's 8-bit encoding, for callers whose texts are 8-bit.
// One implementation per platform.
#pragma once

#include <string>

namespace platform {

// UTF-16 text in the system's 8-bit encoding: the ANSI code page on
// Windows, where a character the code page cannot hold becomes its default
// character ("?", one for each half of a surrogate pair), never a
// look-alike letter that would read as another text; UTF-8 elsewhere, an
// unpaired surrogate as U+FFFD.
std::string ansiFromUtf16(const std::u16string& text);

}  // namespace platform
