// The decrypting filter of encrypted documents: sits directly over a
// stream's stored bytes (or a string's bytes) below every decoding filter.
#pragma once

#include "engine/core/security/Crypto.h"
#include "engine/core/stream/Stream.h"

enum CryptAlgorithm {
  cryptRC4 = 0,
  cryptAES = 1,
};

class DecryptStream : public FilterStream {
 public:
  // The object key is derived here from the file key (fileKeyLength bytes,
  // clamped to 0..16) and the object's number and generation.
  DecryptStream(Stream* source, const uint8_t* fileKey, CryptAlgorithm algorithm, int fileKeyLength,
                int objNum, int objGen);
  ~DecryptStream() override;

  StreamKind streamKind() override { return streamOther; }
  void rewind() override;
  int readByte() override;
  int peekByte() override;
  GString* psFilterText(int level, const char* indent) override;
  bool producesBinary(bool last) override { return source_->producesBinary(last); }
  // The decrypted but still encoded bytes: this stream itself.
  Stream* rawStream() override { return this; }

  int objectKeyLength() const { return keyLength_; }
  const uint8_t* objectKey() const { return objectKey_; }

 private:
  bool fillAesBlock();

  CryptAlgorithm algorithm_;
  uint8_t objectKey_[16];
  int keyLength_;
  // RC4
  uint8_t rc4State_[256];
  uint8_t rc4X_ = 0, rc4Y_ = 0;
  int rc4Buffered_ = -1;
  // AES
  AesDecryptKey aesKey_;
  uint8_t prevCipher_[16];
  uint8_t block_[16];
  int blockPos_ = 16;  // next byte to deliver; == blockEnd_ when used up
  int blockEnd_ = 16;
  bool aesDone_ = false;
};
