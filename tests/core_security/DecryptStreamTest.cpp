/*
 * Exercises DecryptStream over in-memory sources. The tests cover the per-object key it derives
 * from a file key plus an object number and generation, RC4 round trips and rewinds, and AES-CBC
 * padding removal. A local helper encrypts test data with AES-128-CBC under the stream's own
 * derived key, so the stream can be fed matching ciphertext. readAll rewinds before draining, so
 * every read starts again from the first byte.
 */
#include "engine/core/security/DecryptStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/security/Crypto.h"

namespace {

// Rewinds first, then reads until readByte returns a negative value, so two calls on one stream
// must give the same bytes.
std::vector<uint8_t> readAll(Stream* s) {
  std::vector<uint8_t> out;
  s->rewind();
  for (int c; (c = s->readByte()) >= 0;)
    out.push_back((uint8_t)c);
  return out;
}

// Encrypts plain with AES-128-CBC and PKCS#5 padding under key, iv first.
std::vector<uint8_t> aesCbcEncrypt(const uint8_t key[16], const uint8_t iv[16], const std::vector<uint8_t>& plain,
                                   bool pad = true) {
  std::vector<uint8_t> data = plain;
  if (pad) {
    // PKCS#5 padding always adds 1 to 16 bytes. A 16-byte input gets a full block of sixteen 16s,
    // and a 15-byte input gets a single 01.
    uint8_t n = (uint8_t)(16 - data.size() % 16);
    data.insert(data.end(), n, n);
  }
  // The IV goes in clear as the first 16 bytes of the output, where the decrypting stream reads
  // it.
  std::vector<uint8_t> out(iv, iv + 16);
  uint8_t prev[16];
  memcpy(prev, iv, 16);
  // When padding is off, a trailing partial block is dropped.
  for (size_t i = 0; i + 16 <= data.size(); i += 16) {
    uint8_t b[16];
    for (int j = 0; j < 16; ++j)
      b[j] = data[i + j] ^ prev[j];
    aesEncryptBlock(key, b);
    out.insert(out.end(), b, b + 16);
    memcpy(prev, b, 16);
  }
  return out;
}

TEST(DecryptStream, Rc4ObjectKeyFromFiveByteFileKey) {
  const uint8_t fileKey[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  // The expected key is MD5 over the 5-byte file key, then object number 7 in three bytes with the
  // low byte first, then generation 0 in two bytes. Only the first 10 bytes (5 + 5) of the digest
  // form the object key.
  uint8_t material[10] = {0x11, 0x22, 0x33, 0x44, 0x55, 7, 0, 0, 0, 0};
  uint8_t digest[16];
  md5Digest(material, sizeof material, digest);
  std::vector<uint8_t> none;
  DecryptStream s(new MemStream(none.data(), 0, 0, nullptr), fileKey, cryptRC4, 5, 7, 0);
  ASSERT_EQ(s.objectKeyLength(), 10);
  EXPECT_EQ(0, memcmp(s.objectKey(), digest, 10));

  const uint8_t longKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  DecryptStream s16(new MemStream(none.data(), 0, 0, nullptr), longKey, cryptRC4, 16, 7, 0);
  // For a 16-byte file key, 16 + 5 = 21 exceeds the 16-byte MD5 output, so the length stops at 16.
  EXPECT_EQ(s16.objectKeyLength(), 16);  // 21 capped
}

TEST(DecryptStream, Rc4RoundTripAndRewindRepeats) {
  const uint8_t fileKey[5] = {9, 8, 7, 6, 5};
  const char* text = "BT /F1 12 Tf (Hello) Tj ET";
  std::vector<uint8_t> plain(text, text + strlen(text));
  // Encrypting is the same operation with the same key.
  DecryptStream enc(new MemStream(plain.data(), 0, (int64_t)plain.size(), nullptr), fileKey, cryptRC4, 5, 12, 3);
  std::vector<uint8_t> cipher = readAll(&enc);
  ASSERT_EQ(cipher.size(), plain.size());
  EXPECT_NE(cipher, plain);
  DecryptStream dec(new MemStream(cipher.data(), 0, (int64_t)cipher.size(), nullptr), fileKey, cryptRC4, 5, 12, 3);
  EXPECT_EQ(readAll(&dec), plain);
  EXPECT_EQ(readAll(&dec), plain) << "a second read after rewind must give the same bytes";
  // peek does not consume
  dec.rewind();
  EXPECT_EQ(dec.peekByte(), plain[0]);
  EXPECT_EQ(dec.readByte(), plain[0]);
  EXPECT_EQ(dec.readByte(), plain[1]);
}

TEST(DecryptStream, AesPaddingRules) {
  const uint8_t fileKey[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<uint8_t> none;
  // A stream over no data is built only to obtain the AES object key for object 4, generation 0.
  // The test then encrypts with the same key the later streams decrypt with.
  DecryptStream probe(new MemStream(none.data(), 0, 0, nullptr), fileKey, cryptAES, 16, 4, 0);
  uint8_t key[16];
  memcpy(key, probe.objectKey(), 16);
  const uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

  struct Case {
    std::vector<uint8_t> plain;
    bool pad;
    size_t expectedLength;
  };
  std::vector<uint8_t> fifteen(15, 'x');
  std::vector<uint8_t> fifteenPlusOne = fifteen;
  fifteenPlusOne.push_back(1);
  std::vector<uint8_t> sixteenPad(16, 16);
  std::vector<uint8_t> big(1000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = (uint8_t)(i * 31);
  std::vector<uint8_t> badPad(15, 'y');
  badPad.push_back(200);
  const Case cases[] = {
      {sixteenPad, false, 0},       // one block of 16 x 16: nothing delivered
      {fifteenPlusOne, false, 15},  // last byte 01: 15 delivered
      {big, true, 1000},
      {badPad, false, 0},  // pad above 16: the block is dropped
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cipher = aesCbcEncrypt(key, iv, c.plain, c.pad);
    DecryptStream dec(new MemStream(cipher.data(), 0, (int64_t)cipher.size(), nullptr), fileKey, cryptAES, 16, 4, 0);
    std::vector<uint8_t> got = readAll(&dec);
    ASSERT_EQ(got.size(), c.expectedLength);
    // Only the delivered prefix is compared with the plaintext, because unpadded cases deliver
    // fewer bytes than plain holds.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), c.plain.begin()));
    EXPECT_EQ(readAll(&dec), got) << "rewind repeats";
  }

  // Shorter than one IV plus one block: nothing.
  std::vector<uint8_t> shortData(20, 0x55);
  // The 20 bytes are the 16-byte IV plus 4 more, which is less than one cipher block.
  DecryptStream tiny(new MemStream(shortData.data(), 0, 20, nullptr), fileKey, cryptAES, 16, 4, 0);
  EXPECT_TRUE(readAll(&tiny).empty());
}

}  // namespace
