// The encryption direction of the older entries' ciphers, keyed by the
// reader's own set-up: the inverse of the 1.3 cipher's subtraction, the 1.5
// cipher's XOR (its own inverse) and the 2.0 block cipher's encryption.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/OldCiphers.h"

namespace arcpack {

class OldEncryptor {
public:
  // version: the entry's unpack version (below 15 the 1.3 cipher, 15 to 19
  // the 1.5 cipher, 20 to 28 the 2.0 cipher).
  OldEncryptor(const std::string& password, int version);
  // The 1.3 cipher from the starting sums of old-layout comments.
  static OldEncryptor forComment();
  // Encrypts in place; the 2.0 cipher first pads to whole 16-byte blocks
  // with zeros.
  void encrypt(std::vector<uint8_t>& data);

private:
  OldEncryptor() = default;
  arc::OldKeys keys_;
  int version_ = 13;
};

}  // namespace arcpack
