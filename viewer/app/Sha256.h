// SHA-256, for checking the extracted updater against the digest the build
// compiled into the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pgapp {

class Sha256 {
public:
  Sha256();
  void update(const void* data, size_t size);
  std::array<uint8_t, 32> finish();

  // Lower-case hexadecimal digest of a whole buffer.
  static std::string hexDigest(const void* data, size_t size);

private:
  void block(const uint8_t* p);
  uint32_t h_[8];
  uint8_t buf_[64];
  size_t used_ = 0;
  uint64_t total_ = 0;
};

}  // namespace pgapp
