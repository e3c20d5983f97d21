/*
 * Derives AES keys from passwords and sets up an EntryCipher for no decryption, AES, or the old
 * ciphers. deriveAesKey hashes the password's UTF-16 bytes, the optional salt and a running
 * counter through 262,144 SHA-1 rounds, sampling the hash 16 times along the way for the IV.
 * initFromPassword first looks for the result in a four-slot cache that every handle shares under
 * its mutex. On a miss it derives the key and stores it round-robin. Old-cipher set-ups are
 * remembered per object by their password, and both kinds of set-up are counted in atomic counters
 * that can be read at any time.
 */
#include "archive/EntryCipher.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "archive/CodePage.h"
#include "archive/Sha1.h"

namespace arc {

namespace {

// Longest password in UTF-16 units that reaches the hash; the cache itself compares up to 127
// chars.
constexpr size_t kMaxPasswordUnits = 126;

struct DerivedKeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  // Zero-terminated copy of up to 127 password chars; an entry whose first byte is zero counts as
  // empty.
  char password[128];
  bool saltPresent;
  uint8_t salt[8];
  bool handsOff;
};

// The cache is shared by every handle, so it is guarded; its contents are
// wiped when the program ends.
struct DerivedKeyCache {
  std::mutex lock;
  DerivedKeyCacheEntry entries[4];
  // Slot the next derived key overwrites, cycling 0, 1, 2, 3, so the oldest stored entry is
  // replaced first.
  int storeIndex = 0;
  DerivedKeyCache() { wipe(); }
  ~DerivedKeyCache() { wipe(); }
  void wipe() {
    std::memset(entries, 0, sizeof entries);
    storeIndex = 0;
  }
};

DerivedKeyCache& cache() {
  // Function-local static, built once on first use and destroyed at program exit, when its
  // destructor zeroes the entries.
  static DerivedKeyCache c;
  return c;
}

std::atomic<uint64_t> derivations{0};
std::atomic<uint64_t> oldSetups{0};

template <class T>
void wipe(T& v) {
  // Stores go through a volatile pointer so the compiler cannot drop them as dead writes.
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&v);
  for (size_t i = 0; i < sizeof v; ++i) p[i] = 0;
}

}  // namespace

void deriveAesKey(const std::string& password, const uint8_t* salt, bool handsOff, uint8_t key[16], uint8_t iv[16]) {
  ++derivations;
  std::u16string wide;
  // A password that fails conversion hashes as empty, leaving only salt and counter.
  if (!ansiToWide(password, wide)) wide.clear();
  if (wide.size() > kMaxPasswordUnits) wide.resize(kMaxPasswordUnits);
  std::vector<uint8_t> raw;
  for (char16_t c : wide) {
    // Each unit goes in low byte first and a zero unit ends the password, e.g. "ab" gives 61 00 62
    // 00.
    if (c == 0) break;
    raw.push_back(uint8_t(c));
    raw.push_back(uint8_t(c >> 8));
  }
  if (salt) raw.insert(raw.end(), salt, salt + 8);

  Sha1State sha;
  const uint32_t rounds = 0x40000;
  // Every 0x4000 rounds (i = 0, 0x4000, ..., 0x3C000) a copy of the running hash is finished and
  // the low byte of its fifth word becomes iv[0] to iv[15]; the main hash keeps running untouched.
  for (uint32_t i = 0; i < rounds; ++i) {
    if (!raw.empty()) sha.update(raw.data(), raw.size(), handsOff);
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    sha.update(counter, 3, handsOff);
    if (i % (rounds / 16) == 0) {
      Sha1State copy = sha;
      uint32_t d[5];
      copy.finish(d);
      iv[i / (rounds / 16)] = uint8_t(d[4]);
    }
  }
  uint32_t d[5];
  sha.finish(d);
  // Key bytes are the first four digest words, each stored low byte first.
  for (int w = 0; w < 4; ++w)
    for (int j = 0; j < 4; ++j) key[4 * w + j] = uint8_t(d[w] >> (8 * j));
  std::memset(raw.data(), 0, raw.size());
}

uint64_t keyDerivationCount() { return derivations.load(); }
uint64_t oldKeySetupCount() { return oldSetups.load(); }

EntryCipher::~EntryCipher() {
  wipe(old_);
  wipe(oldStart_);
  std::fill(oldPassword_.begin(), oldPassword_.end(), '\0');
}

void EntryCipher::initOldComment() {
  old_.c13.setCommentStart();
  kind_ = Kind::Old;
}

void clearDerivedKeyCache() {
  DerivedKeyCache& c = cache();
  std::lock_guard<std::mutex> g(c.lock);
  c.wipe();
}

void EntryCipher::initFromPassword(const std::string& password, const uint8_t* salt, bool oldOnly, bool handsOff) {
  kind_ = Kind::None;
  // Kind::None is set first so every early return leaves decryption off.
  if (password.empty()) return;
  if (oldOnly) {
    // The old key set-up runs only when the password differs from the last one; oldStart_ keeps
    // the freshly keyed state and old_ is reset from it, so every entry starts from the same keyed
    // state.
    if (oldPassword_.empty() || password != oldPassword_) {
      ++oldSetups;
      oldStart_.setPassword(password);
      std::fill(oldPassword_.begin(), oldPassword_.end(), '\0');
      oldPassword_ = password;
    }
    old_ = oldStart_;
    kind_ = Kind::Old;
    return;
  }
  // Only the first 127 chars take part in matching and derivation, fitting the 128-byte password
  // field with its terminating zero.
  std::string text = password.substr(0, 127);
  uint8_t key[16], iv[16];
  DerivedKeyCache& c = cache();
  std::unique_lock<std::mutex> g(c.lock);
  bool found = false;
  for (auto& e : c.entries) {
    // A hit needs the same text, the same salt presence and bytes, and the same handsOff flag.
    if (e.password[0] == 0 || text != e.password) continue;
    if (e.saltPresent != (salt != nullptr) || e.handsOff != handsOff) continue;
    if (salt && std::memcmp(e.salt, salt, 8) != 0) continue;
    std::memcpy(key, e.key, 16);
    std::memcpy(iv, e.iv, 16);
    found = true;
    break;
  }
  if (!found) {
    deriveAesKey(text, salt, handsOff, key, iv);
    // On a miss the slot at storeIndex is cleared and overwritten whether or not it was in use.
    DerivedKeyCacheEntry& e = c.entries[c.storeIndex];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.password, text.data(), text.size());
    e.saltPresent = salt != nullptr;
    if (salt) std::memcpy(e.salt, salt, 8);
    e.handsOff = handsOff;
    std::memcpy(e.key, key, 16);
    std::memcpy(e.iv, iv, 16);
    c.storeIndex = (c.storeIndex + 1) % 4;
  }
  // The lock is released before keying AES, so other handles only wait for the lookup or
  // derivation.
  g.unlock();
  aes_.setKey(key);
  aes_.setIv(iv);
  // Local copies of key and IV are zeroed once handed to aes_.
  std::memset(key, 0, sizeof key);
  std::memset(iv, 0, sizeof iv);
  kind_ = Kind::Aes;
}

}  // namespace arc
