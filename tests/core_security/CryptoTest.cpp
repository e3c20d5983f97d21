/*
 * Checks the MD5, RC4, AES-128 and wipe primitives against known answers by feeding fixed inputs
 * through them and comparing hex-encoded output. Two local helpers convert between bytes and
 * lowercase hex text. MD5 is also fed the same data in uneven pieces through the begin, update and
 * finish sequence, and the result must equal the one-shot digest. AES is checked for a single
 * block in each direction, and for CBC decryption built by hand on top of the block decryptor.
 */
#include "engine/core/security/Crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Emits two lowercase digits per byte, high nibble first, so 0xA5 becomes "a5" and n bytes give 2n
// characters.
std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Takes two characters at a time while both exist, so an odd trailing character is ignored. Each
// pair is parsed as base 16 by std::stoi, which throws on a pair that is not hex.
std::vector<uint8_t> unhex(const char* s) {
  std::vector<uint8_t> v;
  for (; s[0] && s[1]; s += 2)
    v.push_back((uint8_t)std::stoi(std::string(s, 2), nullptr, 16));
  return v;
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    uint8_t d[16];
    // The length comes from strlen, so the empty message hashes zero bytes.
    md5Digest(reinterpret_cast<const uint8_t*>(c.message), strlen(c.message), d);
    EXPECT_EQ(hex(d, 16), c.digest) << '"' << c.message << '"';
  }
}

TEST(Md5, IncrementalEqualsOneShotAcrossBlockBoundaries) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = (uint8_t)(i * 7 + 3);
  uint8_t whole[16], pieces[16];
  md5Digest(data.data(), data.size(), whole);
  Md5Context ctx;
  md5Begin(&ctx);
  size_t at = 0, step = 1;
  while (at < data.size()) {
    // The last piece is cut to what is left: after 1+4+13+40+121+364 = 543 bytes, the next step of
    // 1093 is trimmed to 457.
    size_t n = std::min(step, data.size() - at);
    md5Update(&ctx, data.data() + at, n);
    at += n;
    step = step * 3 + 1;  // 1, 4, 13, 40, 121, ... crosses 64-byte blocks unevenly
  }
  md5Finish(&ctx, pieces);
  EXPECT_EQ(hex(whole, 16), hex(pieces, 16));
}

TEST(Rc4, PublishedVectors) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh 256-byte state with both indices at zero, because rc4Next advances
    // all three.
    uint8_t state[256], x = 0, y = 0;
    rc4Init(state, reinterpret_cast<const uint8_t*>(c.key), (int)strlen(c.key));
    std::vector<uint8_t> out;
    for (const char* p = c.plain; *p; ++p)
      out.push_back(rc4Next(state, &x, &y, (uint8_t)*p));
    EXPECT_EQ(hex(out.data(), out.size()), c.cipher) << c.key;
  }
  // RFC 6229: 40-bit key 0102030405, first keystream bytes.
  uint8_t key[5] = {1, 2, 3, 4, 5}, state[256], x = 0, y = 0, ks[16];
  rc4Init(state, key, 5);
  for (uint8_t& b : ks)
    b = rc4Next(state, &x, &y, 0);
  EXPECT_EQ(hex(ks, 16), "b2396305f03dc027ccc3524a0a1118a8");
}

TEST(Aes128, Fips197AppendixC1) {
  auto key = unhex("000102030405060708090a0b0c0d0e0f");
  auto block = unhex("00112233445566778899aabbccddeeff");
  // aesEncryptBlock takes the raw key and encrypts in place, while decryption needs the key
  // expanded once into an AesDecryptKey.
  aesEncryptBlock(key.data(), block.data());
  EXPECT_EQ(hex(block.data(), 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
  AesDecryptKey dk;
  aesExpandDecryptKey(&dk, key.data());
  aesDecryptBlock(&dk, block.data());
  EXPECT_EQ(hex(block.data(), 16), "00112233445566778899aabbccddeeff");
}

TEST(Aes128, Sp800_38aCbcDecryption) {
  // F.2.2 CBC-AES128.Decrypt
  auto key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  auto iv = unhex("000102030405060708090a0b0c0d0e0f");
  const char* cipher[4] = {"7649abac8119b246cee98e9b12e9197d", "5086cb9b507219ee95db113a917678b2",
                           "73bed6b8e3c1743b7116e69e22229516", "3ff1caa1681fac09120eca307586e1a7"};
  const char* plain[4] = {"6bc1bee22e409f96e93d7e117393172a", "ae2d8a571e03ac9c9eb76fac45af8e51",
                          "30c81c46a35ce411e5fbc1191a0a52ef", "f69f2445df4f9b17ad2b417be66c3710"};
  AesDecryptKey dk;
  aesExpandDecryptKey(&dk, key.data());
  std::vector<uint8_t> prev = iv;
  for (int i = 0; i < 4; ++i) {
    auto c = unhex(cipher[i]);
    auto b = c;
    aesDecryptBlock(&dk, b.data());
    for (int j = 0; j < 16; ++j)
      b[j] ^= prev[j];
    EXPECT_EQ(hex(b.data(), 16), plain[i]) << "block " << i;
    prev = c;
  }
}

TEST(SecureWipe, ClearsEveryByte) {
  // An odd length of 37 means a wipe that handled only whole words would leave trailing bytes set.
  uint8_t buf[37];
  memset(buf, 0xA5, sizeof buf);
  secureWipe(buf, sizeof buf);
  for (uint8_t b : buf)
    EXPECT_EQ(b, 0);
}

}  // namespace
