// Builds small CFF fonts for tests: the parts a test names, the offsets of
// the Top DICT filled in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontfile_test {

inline std::string cffInt(int v) {  // the five-byte form keeps sizes fixed
  std::string s(1, char(29));
  for (int sh = 24; sh >= 0; sh -= 8) s += char((uint32_t(v) >> sh) & 0xff);
  return s;
}
// A number in the real form (nibbles), from its text ("1E300", "-0.5").
inline std::string cffReal(const std::string& text) {
  std::string nibbles;
  for (char c : text) nibbles += c == '.' ? 'a' : c == 'E' ? 'b' : c == '-' ? 'e' : c;
  nibbles += 'f';
  if (nibbles.size() % 2) nibbles += 'f';
  std::string out(1, char(30));
  for (size_t i = 0; i + 1 < nibbles.size(); i += 2)
    out += char(std::stoi(nibbles.substr(i, 1), nullptr, 16) << 4 | std::stoi(nibbles.substr(i + 1, 1), nullptr, 16));
  return out;
}
inline std::string cffOp(int op) {
  return op >= 3072 ? std::string{char(12), char(op - 3072)} : std::string(1, char(op));
}

inline std::string cffIndex(const std::vector<std::string>& items, int offSize = 0) {
  std::string s{char(items.size() >> 8), char(items.size() & 0xff)};
  if (items.empty()) return s;
  size_t total = 1;
  for (const auto& i : items) total += i.size();
  if (!offSize) offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  s += char(offSize);
  size_t off = 1;
  auto put = [&](size_t v) {
    for (int k = offSize - 1; k >= 0; --k) s += char((v >> (8 * k)) & 0xff);
  };
  put(off);
  for (const auto& i : items) put(off += i.size());
  for (const auto& i : items) s += i;
  return s;
}

struct CffBuilder {
  std::string prefix;                     // bytes before the header
  std::string topOps;                     // Top DICT operators before the offsets
  std::vector<std::string> strings;       // String INDEX
  int gsubrCount = 0;
  std::vector<std::string> globalSubrs;   // the first gsubrCount entries
  std::vector<std::string> charStrings{std::string(1, char(14))};  // endchar
  std::string privateDict;                // empty: no Private operator
  std::vector<std::string> localSubrs;    // placed after the private dict
  std::string charset;                    // empty: offset 0 (ISOAdobe)
  int charsetOffset = 0;                  // used when charset is empty
  std::string encoding;                   // empty: encodingOffset
  int encodingOffset = 0;
  std::vector<std::string> fontDicts;     // FDArray; "" entries get a Private
  std::string fdSelect;

  std::vector<char> build() const {
    std::string head{1, 0, 4, 1};
    std::string names = cffIndex({"TestFont"});
    std::string strIdx = cffIndex(strings);
    std::vector<std::string> subrs(gsubrCount, std::string(1, char(11)));
    for (size_t i = 0; i < globalSubrs.size() && i < subrs.size(); ++i) subrs[i] = globalSubrs[i];
    std::string gsubrs = cffIndex(subrs);
    // Subrs offset is relative to the private dict: the INDEX follows it.
    std::string privateDict = this->privateDict;
    if (!localSubrs.empty()) {
      if (privateDict.empty()) privateDict = cffInt(0) + cffOp(20);
      privateDict += cffInt(int(privateDict.size()) + 6) + cffOp(19);
    }
    const int privSize = int(privateDict.size());
    if (!localSubrs.empty()) privateDict += cffIndex(localSubrs);
    // The Top DICT's size does not depend on the offsets it holds.
    auto topDict = [&](int csOff, int privOff, int charsetOff, int encOff, int fdArrOff, int fdSelOff) {
      std::string t = topOps;
      t += cffInt(charsetOff) + cffOp(15);
      t += cffInt(encOff) + cffOp(16);
      t += cffInt(csOff) + cffOp(17);
      if (!privateDict.empty()) t += cffInt(privSize) + cffInt(privOff) + cffOp(18);
      if (!fontDicts.empty()) t += cffInt(fdArrOff) + cffOp(3072 + 36);
      if (!fdSelect.empty()) t += cffInt(fdSelOff) + cffOp(3072 + 37);
      return t;
    };
    size_t topSize = cffIndex({topDict(0, 0, 0, 0, 0, 0)}).size();
    size_t pos = prefix.size() + head.size() + names.size() + topSize + strIdx.size() + gsubrs.size();
    int csOff = int(pos - prefix.size());
    std::string cs = cffIndex(charStrings);
    pos += cs.size();
    int privOff = int(pos - prefix.size());
    pos += privateDict.size();
    int charsetOff = charset.empty() ? charsetOffset : int(pos - prefix.size());
    pos += charset.size();
    int encOff = encoding.empty() ? encodingOffset : int(pos - prefix.size());
    pos += encoding.size();
    int fdSelOff = int(pos - prefix.size());
    pos += fdSelect.size();
    // Each font dict gets a Private operator pointing at the shared private dict.
    std::vector<std::string> fds;
    for (const auto& fd : fontDicts) fds.push_back(fd + cffInt(privSize) + cffInt(privOff) + cffOp(18));
    int fdArrOff = int(pos - prefix.size());
    std::string out = prefix + head + names + cffIndex({topDict(csOff, privOff, charsetOff, encOff, fdArrOff, fdSelOff)}) +
                      strIdx + gsubrs + cs + privateDict + charset + encoding + fdSelect +
                      (fontDicts.empty() ? "" : cffIndex(fds));
    return std::vector<char>(out.begin(), out.end());
  }
};

}  // namespace fontfile_test
