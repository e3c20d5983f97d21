// AES-128 block decryption and CBC chaining for encrypted entries and headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arc {

class Aes128Decryptor {
public:
  void setKey(const uint8_t key[16]);
  void setIv(const uint8_t iv[16]);
  void decryptBlock(const uint8_t in[16], uint8_t out[16]) const;
  // Decrypts the whole 16-byte blocks of buf in place in CBC mode; the
  // chaining value runs on across calls. Returns the bytes processed; the
  // bytes of a final partial block are left as they are.
  size_t decryptCbc(uint8_t* buf, size_t size);

private:
  uint8_t roundKeys_[11][16] = {};
  uint8_t iv_[16] = {};
};

// Encrypts one block; used by tests to build known data.
void aes128EncryptBlock(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);

}  // namespace arc
