// The two built-in texts of the PostScript output (the producer text and
// the copyright text), kept scrambled in the program and made plain once
// at start-up.
#pragma once

#include <cstddef>

namespace viewctl {

// Sizes with the terminating zero.
constexpr size_t producerTextSize = 14;
constexpr size_t copyrightTextSize = 24;

// Makes both texts plain in place; later calls change nothing.
void revealBuiltinTexts();
// The texts: plain after revealBuiltinTexts, scrambled bytes before.
const char* builtinProducerText();
const char* builtinCopyrightText();

}  // namespace viewctl
