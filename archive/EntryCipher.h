// Decryption of encrypted entries and headers: AES-128 in CBC mode, keyed by
// a SHA-1 based derivation from the password and salt, with a small cache of
// derived keys so the 262,144 hash rounds run once per password and salt;
// and the older entries' 1.3, 1.5 and 2.0 ciphers, keyed together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/Aes128.h"
#include "archive/OldCiphers.h"

namespace arc {

class EntryCipher {
public:
  enum class Kind { None, Aes, Old };
  enum OldMode { kOld13 = 0, kOld15 = 2 };

  // Prepares decryption. An empty password leaves decryption off. With
  // oldOnly the three old ciphers are keyed together; the same password
  // again takes its keys from the previous set-up.
  void initFromPassword(const std::string& password, const uint8_t* salt, bool oldOnly, bool handsOff);
  // The 1.3 cipher from the fixed starting sums of old-layout comments.
  void initOldComment();
  Kind kind() const { return kind_; }
  // CBC decryption in place of the whole 16-byte blocks within size.
  size_t decryptAes(uint8_t* buf, size_t size) { return aes_.decryptCbc(buf, size); }
  // The 2.0 cipher, one 16-byte block in place.
  void decrypt20(uint8_t block[16]) { old_.c20.decryptBlock(block); }
  // kOld13: the 1.3 cipher; kOld15: the 1.5 cipher.
  void decryptOld(uint8_t* buf, size_t n, OldMode mode) {
    if (mode == kOld15)
      old_.c15.apply(buf, n);
    else
      old_.c13.decrypt(buf, n);
  }
  ~EntryCipher();

private:
  Kind kind_ = Kind::None;
  Aes128Decryptor aes_;
  OldKeys old_;
  // The keys as the last old set-up left them, and its password.
  OldKeys oldStart_;
  std::string oldPassword_;
};

// Derives key and initialisation vector (no cache). Passwords longer than 126
// characters are cut to 126.
void deriveAesKey(const std::string& password, const uint8_t* salt, bool handsOff, uint8_t key[16], uint8_t iv[16]);

// Number of derivations run so far (cache misses); lets tests see the cache.
uint64_t keyDerivationCount();
// Empties the derived-key cache (wiping its contents).
void clearDerivedKeyCache();
// Number of key set-ups of the old ciphers so far.
uint64_t oldKeySetupCount();

}  // namespace arc
