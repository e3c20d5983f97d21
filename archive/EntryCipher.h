// Decryption of encrypted entries and headers: AES-128 in CBC mode, keyed by
// a SHA-1 based derivation from the password and salt, with a small cache of
// derived keys so the 262,144 hash rounds run once per password and salt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/Aes128.h"

namespace arc {

class EntryCipher {
public:
  enum class Kind { None, Aes, UnsupportedOld };

  // Prepares decryption. An empty password leaves decryption off. The old
  // ciphers (oldOnly) are not available: the cipher is then marked
  // unsupported and callers report the entry as such.
  void initFromPassword(const std::string& password, const uint8_t* salt, bool oldOnly, bool handsOff);
  Kind kind() const { return kind_; }
  // CBC decryption in place of the whole 16-byte blocks within size.
  size_t decryptAes(uint8_t* buf, size_t size) { return aes_.decryptCbc(buf, size); }

private:
  Kind kind_ = Kind::None;
  Aes128Decryptor aes_;
};

// Derives key and initialisation vector (no cache). Passwords longer than 126
// characters are cut to 126.
void deriveAesKey(const std::string& password, const uint8_t* salt, bool handsOff, uint8_t key[16], uint8_t iv[16]);

// Number of derivations run so far (cache misses); lets tests see the cache.
uint64_t keyDerivationCount();
// Empties the derived-key cache (wiping its contents).
void clearDerivedKeyCache();

}  // namespace arc
