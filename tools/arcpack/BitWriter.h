// Bits written most significant first, as the decoders read them.
#pragma once

#include <cstdint>
#include <vector>

namespace arcpack {

class BitWriter {
public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((value >> i) & 1);
      if (++n_ == 8) {
        out.push_back(uint8_t(acc_));
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  void align() {
    if (n_) put(0, 8 - n_);
  }
  // Bits written so far.
  uint64_t size() const { return uint64_t(out.size()) * 8 + uint64_t(n_); }
  std::vector<uint8_t> out;

private:
  uint32_t acc_ = 0;
  int n_ = 0;
};

}  // namespace arcpack
