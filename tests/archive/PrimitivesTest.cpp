// Known-answer tests of the checksums, the header buffer, AES-128, SHA-1 and
// the password key derivation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/Aes128.h"
#include "archive/ArchiveFile.h"
#include "archive/Crc32.h"
#include "archive/EntryCipher.h"
#include "archive/HeaderBuffer.h"
#include "archive/Sha1.h"

using namespace arc;

namespace {

std::vector<uint8_t> hex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::string toHex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string tempPath(const char* name) {
  return std::string(PG_BINARY_DIR) + "/archive_prim_" + name;
}

}  // namespace

TEST(Crc32, KnownAnswerAndSlicingMatchesBytewise) {
  const char* s = "123456789";
  EXPECT_EQ(~crc32Update(0xFFFFFFFF, s, 9), 0xCBF43926u);
  // The sixteen-at-a-time and folding paths must equal byte-by-byte
  // processing at every split.
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 7);
  uint32_t whole = crc32Update(0xFFFFFFFF, data.data(), data.size());
  uint32_t bytewise = 0xFFFFFFFF;
  for (uint8_t b : data) bytewise = crc32Update(bytewise, &b, 1);
  EXPECT_EQ(whole, bytewise);
  for (size_t split : {1u, 7u, 8u, 13u, 16u, 255u, 256u, 999u}) {
    uint32_t c = crc32Update(0xFFFFFFFF, data.data(), split);
    c = crc32Update(c, data.data() + split, data.size() - split);
    EXPECT_EQ(c, whole) << split;
  }
  EXPECT_EQ(crc32TableEntry(1), 0x77073096u);
}

TEST(Crc32, LongRunsMatchABitwiseReference) {
  // Lengths around the piece sizes of the folding path (64-byte steps, then
  // 16-byte ones, then a byte tail), at odd addresses.
  std::mt19937 rng(77);
  std::vector<uint8_t> data(70000);
  for (auto& b : data) b = uint8_t(rng());
  auto bitwise = [&](size_t from, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = from; i < from + n; ++i) {
      c ^= data[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
  };
  const struct {
    size_t from, size;
  } cases[] = {{0, 256}, {1, 256}, {3, 257}, {5, 271}, {7, 319}, {9, 320}, {11, 335}, {13, 1024}, {15, 4099}, {0, 65536}};
  for (const auto& c : cases) EXPECT_EQ(crc32Update(0xFFFFFFFF, data.data() + c.from, c.size), bitwise(c.from, c.size)) << c.size;
}

TEST(OldChecksum16, AddThenRotate) {
  const uint8_t b[] = {1, 2};
  EXPECT_EQ(oldChecksum16(0, b, 2), 8);
  const uint8_t hi[] = {0xFF, 0xFF, 0xFF};
  // Carries drop out of 16 bits and the top bit rotates into bit 0.
  uint16_t c = 0;
  for (uint8_t x : hi) {
    c = uint16_t(c + x);
    c = uint16_t((c << 1) | (c >> 15));
  }
  EXPECT_EQ(oldChecksum16(0, hi, 3), c);
}

TEST(HeaderBuffer, GettersYieldZeroPastTheDataAndStay) {
  std::string path = tempPath("hb.bin");
  {
    File f;
    ASSERT_TRUE(f.create(path));
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0xAA, 0xBB, 0xCC};
    f.write(bytes, sizeof bytes);
    f.close();  // a created file still open at destruction is deleted
  }
  File f;
  ASSERT_TRUE(f.open(path));
  HeaderBuffer hb;
  hb.attach(&f, nullptr);
  EXPECT_EQ(hb.fill(7), 7u);
  EXPECT_EQ(hb.getWord16(), 0x1234);
  EXPECT_EQ(hb.getWord16(), 0x5678);
  EXPECT_EQ(hb.getWord32(), 0u);  // three bytes left
  EXPECT_EQ(hb.position(), 4u);
  EXPECT_EQ(hb.getByte(), 0xAA);
  uint8_t dst[4] = {1, 2, 3, 4};
  hb.getBytes(dst, 4);
  EXPECT_EQ(std::memcmp(dst, "\0\0\0\0", 4), 0);
  EXPECT_EQ(hb.headerCrc(false), crc32Update(0xFFFFFFFF, "\x78\x56\xAA\xBB\xCC", 5));
  EXPECT_EQ(hb.headerCrc(true), crc32Update(0xFFFFFFFF, "\x78\x56\xAA", 3));
  f.close();
  std::remove(path.c_str());
}

TEST(HeaderBuffer, EncryptedReadsWholeUnitsAndKeepsTheSpare) {
  // Two 16-byte units encrypted with a derived key; a read of 7 takes one
  // unit and leaves 9 spare bytes that the next read of 9 uses.
  std::string path = tempPath("hbenc.bin");
  uint8_t key[16], iv[16];
  const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  deriveAesKey("hb", salt, true, key, iv);
  uint8_t plain[32], cipher[32];
  for (int i = 0; i < 32; ++i) plain[i] = uint8_t(0x20 + i);
  uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  for (int b = 0; b < 2; ++b) {
    uint8_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = plain[16 * b + i] ^ chain[i];
    aes128EncryptBlock(key, x, cipher + 16 * b);
    std::memcpy(chain, cipher + 16 * b, 16);
  }
  {
    File f;
    ASSERT_TRUE(f.create(path));
    f.write(cipher, 32);
    f.close();
  }
  File f;
  ASSERT_TRUE(f.open(path));
  EntryCipher c;
  c.initFromPassword("hb", salt, false, true);
  HeaderBuffer hb;
  hb.attach(&f, &c);
  hb.fill(7);
  EXPECT_EQ(f.tell(), 16);
  EXPECT_EQ(hb.dataSize(), 7u);
  EXPECT_EQ(hb.spare(), 9u);
  hb.fill(9);
  EXPECT_EQ(f.tell(), 16);  // served from the spare bytes
  hb.fill(3);
  EXPECT_EQ(f.tell(), 32);
  ASSERT_EQ(hb.dataSize(), 19u);
  EXPECT_EQ(std::memcmp(hb.data(), plain, 19), 0);
  // Keyed again with an empty password (after that key): no key, so the
  // units are taken as they stand.
  f.seek(0);
  c.initFromPassword("", salt, false, true);
  HeaderBuffer raw;
  raw.attach(&f, &c);
  raw.fill(7);
  EXPECT_EQ(f.tell(), 16);
  ASSERT_EQ(raw.dataSize(), 7u);
  EXPECT_EQ(std::memcmp(raw.data(), cipher, 7), 0);
  f.close();
  std::remove(path.c_str());
}

TEST(Aes128, Fips197AndSp80038aCbc) {
  // FIPS-197 appendix C.1 (AES-128).
  auto key = hex("000102030405060708090a0b0c0d0e0f");
  auto ct = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  Aes128Decryptor d;
  d.setKey(key.data());
  uint8_t out[16];
  d.decryptBlock(ct.data(), out);
  EXPECT_EQ(toHex(out, 16), "00112233445566778899aabbccddeeff");
  aes128EncryptBlock(key.data(), out, out);
  EXPECT_EQ(toHex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");

  // SP 800-38A F.2.2 CBC-AES128.Decrypt, in two calls so the chain carries over.
  auto k2 = hex("2b7e151628aed2a6abf7158809cf4f3c");
  auto iv = hex("000102030405060708090a0b0c0d0e0f");
  auto c2 = hex(
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  d.setKey(k2.data());
  d.setIv(iv.data());
  std::vector<uint8_t> buf = c2;
  buf.push_back(0x55);  // a partial block stays as it is
  EXPECT_EQ(d.decryptCbc(buf.data(), 16), 16u);
  EXPECT_EQ(d.decryptCbc(buf.data() + 16, buf.size() - 16), 48u);
  EXPECT_EQ(toHex(buf.data(), 64),
            "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  EXPECT_EQ(buf[64], 0x55);
}

TEST(Sha1, Fips180VectorsWithRandomSplits) {
  struct Case {
    std::string msg;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  std::mt19937 rng(12345);
  for (const Case& c : cases) {
    uint8_t d[20];
    sha1Digest(c.msg.data(), c.msg.size(), d);
    EXPECT_EQ(toHex(d, 20), c.digest);
    for (int trial = 0; trial < 5; ++trial) {
      Sha1State s;
      size_t pos = 0;
      while (pos < c.msg.size()) {
        size_t n = std::min<size_t>(c.msg.size() - pos, rng() % 200);
        s.update(reinterpret_cast<const uint8_t*>(c.msg.data()) + pos, n);
        pos += n;
      }
      uint32_t w[5];
      s.finish(w);
      uint8_t got[20];
      for (int i = 0; i < 20; ++i) got[i] = uint8_t(w[i / 4] >> (24 - 8 * (i % 4)));
      EXPECT_EQ(toHex(got, 20), c.digest) << "trial " << trial;
    }
  }
}

TEST(Sha1, NotHandsOffOverwritesDirectBlocksOnly) {
  // 64 bytes or fewer never change; a direct block is replaced by schedule words.
  std::vector<uint8_t> small(64, 0x61), big(200, 0x61);
  Sha1State a;
  a.update(small.data(), small.size(), false);
  EXPECT_EQ(small, std::vector<uint8_t>(64, 0x61));
  Sha1State b;
  b.update(big.data(), big.size(), false);
  EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + 64), std::vector<uint8_t>(64, 0x61));
  EXPECT_NE(std::vector<uint8_t>(big.begin() + 64, big.begin() + 128), std::vector<uint8_t>(64, 0x61));
  EXPECT_EQ(std::vector<uint8_t>(big.begin() + 192, big.end()), std::vector<uint8_t>(8, 0x61));
  // The digest itself is the standard one.
  uint32_t wa[5], wb[5];
  std::vector<uint8_t> ref(200, 0x61);
  Sha1State c;
  c.update(ref.data(), ref.size(), true);
  c.finish(wa);
  b.finish(wb);
  EXPECT_EQ(std::memcmp(wa, wb, sizeof wa), 0);
}

TEST(KeyDerivation, MatchesHashlibReference) {
  // Expected values from tools/arcgen/arcgen.py derive_key (Python hashlib).
  struct Case {
    std::string password;
    bool salted;
    const uint8_t salt[8];
    const char* key;
    const char* iv;
  } cases[] = {
      {"pw", true, {0, 1, 2, 3, 4, 5, 6, 7}, "2f0a6b0de7541f682a7229819604bf1e", "c964c7ad33590ff8a1e210d8f1a02cd8"},
      {"password", false, {}, "9bde0a0b8000e732fe25f1ba7e77012c", "353b447f82c586792fc594e64c4e67f9"},
      {"\xE9t\xE9", true, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "9154160f039771b3ac8a6448f824d87b",
       "845aa3f35bb0c92101effcd5deafea37"},
  };
  for (const Case& c : cases) {
    for (bool handsOff : {false, true}) {
      uint8_t key[16], iv[16];
      deriveAesKey(c.password, c.salted ? c.salt : nullptr, handsOff, key, iv);
      EXPECT_EQ(toHex(key, 16), c.key) << c.password;
      EXPECT_EQ(toHex(iv, 16), c.iv) << c.password;
    }
  }
}

TEST(KeyDerivation, LongPasswordsDifferByHandsOffAndAreCut) {
  // A raw buffer over 64 bytes is changed while hashed unless hands off, so
  // the two modes give different keys; past 126 characters nothing counts.
  std::string longPw(60, 'x');
  uint8_t k1[16], k2[16], iv[16];
  deriveAesKey(longPw, nullptr, false, k1, iv);
  deriveAesKey(longPw, nullptr, true, k2, iv);
  EXPECT_NE(std::memcmp(k1, k2, 16), 0);
  std::string p126(126, 'y'), p200 = p126 + std::string(74, 'z');
  deriveAesKey(p126, nullptr, true, k1, iv);
  deriveAesKey(p200, nullptr, true, k2, iv);
  EXPECT_EQ(std::memcmp(k1, k2, 16), 0);
}

TEST(EntryCipher, CacheSparesRoundsAndReplacesOldest) {
  clearDerivedKeyCache();
  const uint8_t salt[8] = {1, 1, 2, 3, 5, 8, 13, 21};
  EntryCipher c;
  uint64_t before = keyDerivationCount();
  c.initFromPassword("one", salt, false, true);
  c.initFromPassword("one", salt, false, true);
  EXPECT_EQ(keyDerivationCount() - before, 1u);
  c.initFromPassword("one", nullptr, false, true);   // salt differs
  c.initFromPassword("one", salt, false, false);     // hands-off differs
  EXPECT_EQ(keyDerivationCount() - before, 3u);
  c.initFromPassword("two", salt, false, true);
  c.initFromPassword("one", salt, false, true);  // four entries: still cached
  EXPECT_EQ(keyDerivationCount() - before, 4u);
  c.initFromPassword("three", salt, false, true);  // a fifth replaces the oldest
  c.initFromPassword("one", salt, false, true);
  EXPECT_EQ(keyDerivationCount() - before, 6u);
  EXPECT_EQ(c.kind(), EntryCipher::Kind::Aes);
  c.initFromPassword("", salt, false, true);
  EXPECT_EQ(c.kind(), EntryCipher::Kind::None);
  c.initFromPassword("one", salt, true, false);
  EXPECT_EQ(c.kind(), EntryCipher::Kind::Old);
}
