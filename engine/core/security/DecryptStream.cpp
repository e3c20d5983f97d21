/*
 * Decrypts one object's stored bytes as they are read, with a key derived from the file key and
 * the object's number and generation. RC4 decrypts one byte per read and holds a single decrypted
 * byte, so peeking does not advance the keystream. AES runs CBC over 16-byte blocks, reads the
 * first block as the IV and drops the padding of the final block. rewind sets up the cipher state
 * and the IV, so reads give plaintext only after it.
 */
#include "engine/core/security/DecryptStream.h"

#include <cstring>

#include "engine/core/base/GString.h"

DecryptStream::DecryptStream(Stream* source, const uint8_t* fileKey, CryptAlgorithm algorithm, int fileKeyLength,
                             int objNum, int objGen)
    : FilterStream(source), algorithm_(algorithm) {
  // The material buffer holds at most 16 key bytes plus 5 for the object plus 4 salt bytes, which
  // is why the length is clamped.
  int n = fileKeyLength < 0 ? 0 : fileKeyLength > 16 ? 16 : fileKeyLength;
  // Key material: file key, 3 bytes of object number, 2 of generation (low
  // first), and for AES the salt "sAlT".
  uint8_t material[16 + 5 + 4];
  if (n > 0)
    memcpy(material, fileKey, n);
  material[n] = (uint8_t)objNum;
  material[n + 1] = (uint8_t)(objNum >> 8);
  material[n + 2] = (uint8_t)(objNum >> 16);
  material[n + 3] = (uint8_t)objGen;
  material[n + 4] = (uint8_t)(objGen >> 8);
  int materialLength = n + 5;
  if (algorithm_ == cryptAES) {
    memcpy(material + materialLength, "sAlT", 4);
    materialLength += 4;
  }
  md5Digest(material, (size_t)materialLength, objectKey_);
  secureWipe(material, sizeof material);
  // The object key is the MD5 digest cut to n + 5 bytes, at most 16: a 5-byte file key gives a
  // 10-byte RC4 key.
  keyLength_ = n + 5 < 16 ? n + 5 : 16;
  memset(rc4State_, 0, sizeof rc4State_);
  memset(&aesKey_, 0, sizeof aesKey_);
  memset(prevCipher_, 0, sizeof prevCipher_);
  memset(block_, 0, sizeof block_);
}

DecryptStream::~DecryptStream() {
  secureWipe(objectKey_, sizeof objectKey_);
  secureWipe(rc4State_, sizeof rc4State_);
  secureWipe(&aesKey_, sizeof aesKey_);
  secureWipe(block_, sizeof block_);
}

void DecryptStream::rewind() {
  source_->rewind();
  // The keystream restarts from its first byte, and any byte held by peekByte is dropped.
  if (algorithm_ == cryptRC4) {
    rc4X_ = rc4Y_ = 0;
    rc4Init(rc4State_, objectKey_, keyLength_);
    rc4Buffered_ = -1;
    return;
  }
  aesExpandDecryptKey(&aesKey_, objectKey_);
  for (int i = 0; i < 16; ++i) {
    int c = source_->readByte();
    // When the source has fewer than 16 bytes, each missing IV byte becomes 255.
    prevCipher_[i] = c < 0 ? 255 : (uint8_t)c;
  }
  blockPos_ = blockEnd_ = 16;
  aesDone_ = false;
}

bool DecryptStream::fillAesBlock() {
  if (aesDone_)
    return false;
  uint8_t cipher[16];
  for (int i = 0; i < 16; ++i) {
    int c = source_->readByte();
    // A trailing partial block of fewer than 16 bytes ends the stream without being delivered.
    if (c < 0) {
      aesDone_ = true;
      return false;
    }
    cipher[i] = (uint8_t)c;
  }
  memcpy(block_, cipher, 16);
  aesDecryptBlock(&aesKey_, block_);
  // CBC: the plaintext is the decrypted block XOR the previous ciphertext, and this block's
  // ciphertext then takes that role.
  for (int i = 0; i < 16; ++i)
    block_[i] ^= prevCipher_[i];
  memcpy(prevCipher_, cipher, 16);
  blockPos_ = 0;
  blockEnd_ = 16;
  if (source_->peekByte() < 0) {
    // Last block: its final byte says how many padding bytes to drop.
    int pad = block_[15];
    // A final byte of 4 keeps 12 bytes; a value above 16 keeps none.
    blockEnd_ = pad > 16 ? 0 : 16 - pad;
    aesDone_ = true;
  }
  return blockPos_ < blockEnd_;
}

int DecryptStream::readByte() {
  if (algorithm_ == cryptRC4) {
    int c = peekByte();
    // Clearing the held byte makes the next read decrypt a new one.
    rc4Buffered_ = -1;
    return c;
  }
  if (blockPos_ >= blockEnd_ && !fillAesBlock())
    return -1;
  return block_[blockPos_++];
}

int DecryptStream::peekByte() {
  if (algorithm_ == cryptRC4) {
    if (rc4Buffered_ < 0) {
      int c = source_->readByte();
      if (c >= 0)
        rc4Buffered_ = rc4Next(rc4State_, &rc4X_, &rc4Y_, (uint8_t)c);
    }
    return rc4Buffered_;
  }
  if (blockPos_ >= blockEnd_ && !fillAesBlock())
    return -1;
  return block_[blockPos_];
}

GString* DecryptStream::psFilterText(int level, const char* indent) { return new GString(); }
