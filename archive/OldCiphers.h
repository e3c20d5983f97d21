// The ciphers of entries older than version 2.9: the 1.3 cipher (three 8-bit
// sums and a running value subtracted from each byte; old-layout comments
// start it from fixed sums), the 1.5 cipher (four 16-bit key words advanced
// per byte through the CRC-32 table, one key byte XORed into each byte) and
// the 2.0 cipher (a 16-byte block cipher of 32 rounds over four key words and
// a substitution table, the key words following the cipher text). Their fixed
// values are this reader's own. The states are plain so that our packer can
// run the encryption direction from the same set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace arc {

struct Cipher13 {
  uint8_t sum = 0, mix = 0, turn = 0;  // plain sum, XOR, sum rotated after each addition

  void setPassword(const std::string& password);
  void setCommentStart();
  // The next value of the running key.
  uint8_t next();
  void decrypt(uint8_t* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] = uint8_t(buf[i] - next());
  }
};

struct Cipher15 {
  uint16_t key[4] = {};

  void setPassword(const std::string& password);
  // The key byte for the next data byte.
  uint8_t next();
  // XOR with the key bytes: decryption and encryption alike.
  void apply(uint8_t* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] ^= next();
  }
};

struct Cipher20 {
  uint32_t key[4] = {};
  uint8_t subst[256] = {};

  // The password in the OEM code page.
  void setPassword(const std::string& oemPassword);
  void encryptBlock(uint8_t block[16]);
  void decryptBlock(uint8_t block[16]);

private:
  uint32_t substitute(uint32_t v) const;
  void round(uint32_t& a, uint32_t& b, uint32_t c, uint32_t d, int i) const;
  void followCipherText(const uint8_t block[16]);
};

// The three ciphers keyed together from one password.
struct OldKeys {
  Cipher13 c13;
  Cipher15 c15;
  Cipher20 c20;
  void setPassword(const std::string& password);
};

}  // namespace arc
