// The end of a Type 1 program's encrypted part, found as the interpreter
// reads the program. The input is the decrypted text (four random bytes
// first), encrypted here as a program holds it. Where an end is found it
// is a "closefile" token, and the same end is found in the part cut after
// it or followed by anything. The same text is read as a clear text too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/output/postscript/PSType1Program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string plain(reinterpret_cast<const char*>(data), size);
  (void)type1ClearTextReadable(plain);
  const std::string encrypted = type1Encrypt(plain);
  const int64_t end = type1EncryptedPartEnd(encrypted);
  if (end < 0) return 0;
  if (end < 4 + 21 || (size_t)end > size) __builtin_trap();
  if (type1Decrypt(encrypted).compare((size_t)end - 9, 9, "closefile") != 0) __builtin_trap();
  if (type1EncryptedPartEnd(encrypted.substr(0, (size_t)end)) != end) __builtin_trap();
  if (type1EncryptedPartEnd(encrypted + ")}\x80(%") != end) __builtin_trap();
  return 0;
}
