#include "viewer/control/BuiltinTexts.h"

#include <array>
#include <atomic>
#include <mutex>

namespace viewctl {

namespace {

// The value combined with the byte at position i.
constexpr char maskAt(size_t i) { return (char)((0x5A + 7 * i + (i >> 2)) & 0xFF); }

template <size_t N>
constexpr std::array<char, N> scramble(const char (&plain)[N]) {
  std::array<char, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = (char)(plain[i] ^ maskAt(i));
  return out;
}

// Folded at compile time: only the scrambled bytes are in the program.
constexpr std::array<char, producerTextSize> producerScrambled = scramble("Pagora engine");
constexpr std::array<char, copyrightTextSize> copyrightScrambled = scramble("Copyright 2026, Pindle.");

std::array<char, producerTextSize> producer = producerScrambled;
std::array<char, copyrightTextSize> copyright = copyrightScrambled;
std::once_flag revealed;

template <size_t N>
void reveal(std::array<char, N>& text) {
  for (size_t i = 0; i < N; ++i) text[i] = (char)(text[i] ^ maskAt(i));
}

}  // namespace

void revealBuiltinTexts() {
  std::call_once(revealed, [] {
    reveal(producer);
    reveal(copyright);
  });
}

const char* builtinProducerText() { return producer.data(); }
const char* builtinCopyrightText() { return copyright.data(); }

}  // namespace viewctl
