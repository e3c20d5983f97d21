#include "tools/arcpack/ArchiveWriter.h"

#include <cstdio>
#include <stdexcept>

#include "archive/Crc32.h"

namespace arcpack {

namespace {

constexpr uint32_t kDosTime = (45u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 10u;

void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Prefix the block with its CRC and size.
void emitBlock(std::vector<uint8_t>& out, uint8_t type, uint16_t flags, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> h;
  h.push_back(type);
  put16(h, flags);
  put16(h, uint32_t(7 + body.size()));
  h.insert(h.end(), body.begin(), body.end());
  uint32_t crc = arc::crc32Update(0xFFFFFFFF, h.data(), h.size());
  put16(out, ~crc & 0xFFFF);
  out.insert(out.end(), h.begin(), h.end());
}

}  // namespace

ArchiveWriter::ArchiveWriter(bool solid, const EncoderOptions& options) : solid_(solid), encoder_(options) {
  const uint8_t marker[7] = {'z', 'p', 'a', '!', 0x1A, 0x07, 0x00};
  out_.assign(marker, marker + 7);
  std::vector<uint8_t> main;
  put16(main, 0);
  put32(main, 0);
  emitBlock(out_, 0x73, solid ? 0x0008 : 0, main);
}

void ArchiveWriter::addPacked(const std::string& name, const std::vector<uint8_t>& packed, uint64_t unpSize,
                              uint32_t crc, uint8_t method, uint8_t unpVer) {
  unpVer_ = unpVer;
  uint16_t flags = 0x00C0;
  if (solid_ && !first_) flags |= 0x0010;  // continues the previous entry's stream
  entryHeader(name, flags, packed.size(), unpSize, crc, method, 0x20);
  unpVer_ = 29;
  out_.insert(out_.end(), packed.begin(), packed.end());
  first_ = false;
}

void ArchiveWriter::entryHeader(const std::string& nameIn, uint16_t flags, uint64_t packSize, uint64_t unpSize,
                                uint32_t crc, uint8_t method, uint32_t attributes) {
  std::string name = nameIn;
  for (char& c : name)
    if (c == '/') c = '\\';
  bool large = packSize > 0xFFFFFFFFu || unpSize > 0xFFFFFFFEu;
  std::vector<uint8_t> b;
  put32(b, uint32_t(packSize));
  put32(b, uint32_t(unpSize));
  b.push_back(2);  // Win32 host
  put32(b, crc);
  put32(b, kDosTime);
  b.push_back(unpVer_);
  b.push_back(method);
  put16(b, uint32_t(name.size()));
  put32(b, attributes);
  if (large) {
    flags |= 0x0100;
    put32(b, uint32_t(packSize >> 32));
    put32(b, uint32_t(unpSize >> 32));
  }
  b.insert(b.end(), name.begin(), name.end());
  emitBlock(out_, 0x74, uint16_t(flags | 0x8000), b);
}

void ArchiveWriter::addFile(const std::string& name, const std::vector<uint8_t>& data, Method method,
                            bool keepTablesForNext) {
  uint32_t crc = ~arc::crc32Update(0xFFFFFFFF, data.data(), data.size());
  uint16_t flags = 0x00C0;  // 4 MB window
  std::vector<uint8_t> packed;
  uint8_t m = 0x30;
  if (method == Method::Lz) {
    bool solidEntry = solid_ && !first_;
    if (solidEntry) flags |= 0x0010;
    packed = encoder_.encodeEntry(data.data(), data.size(), solidEntry, keepTablesForNext);
    m = 0x33;
  } else if (method == Method::Ppmd) {
    if (solid_) throw std::invalid_argument("arcpack: PPMd entries are for archives that are not solid");
    if (!ppmd_) ppmd_.reset(new PpmdEncoder);
    ppmd_->startEntry(false);
    PpmdBlockOptions o = ppmdOptions_;
    o.restart = true;
    ppmd_->startBlock(packed, o);
    ppmd_->encode(data.data(), data.size());
    ppmd_->endBlock(PpmdEncoder::BlockEnd::EntryEnd);
    m = 0x33;
  } else {
    packed = data;
  }
  entryHeader(name, flags, packed.size(), data.size(), crc, m, 0x20);
  out_.insert(out_.end(), packed.begin(), packed.end());
  first_ = false;
}

void ArchiveWriter::addFiltered(const std::string& name, const std::vector<uint8_t>& filterInput,
                                const std::vector<uint8_t>& original, const std::vector<uint8_t>& record) {
  uint32_t crc = ~arc::crc32Update(0xFFFFFFFF, original.data(), original.size());
  uint16_t flags = 0x00C0;
  bool solidEntry = solid_ && !first_;
  if (solidEntry) flags |= 0x0010;
  std::vector<uint8_t> packed = encoder_.encodeEntry(filterInput.data(), filterInput.size(), solidEntry, false, &record);
  entryHeader(name, flags, packed.size(), original.size(), crc, 0x33, 0x20);
  out_.insert(out_.end(), packed.begin(), packed.end());
  first_ = false;
}

void ArchiveWriter::addDirectory(const std::string& name) { entryHeader(name, 0x00E0, 0, 0, 0, 0x30, 0x10); }

const std::vector<uint8_t>& ArchiveWriter::finish() {
  if (!finished_) {
    emitBlock(out_, 0x7B, 0, {});
    finished_ = true;
  }
  return out_;
}

bool ArchiveWriter::writeTo(const std::string& path) {
  const std::vector<uint8_t>& d = finish();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
  return std::fclose(f) == 0 && ok;
}

bool type1ToPfb(std::vector<uint8_t>& font) {
  if (!font.empty() && font[0] == 0x80) return true;
  std::string s(font.begin(), font.end());
  size_t e = s.find("eexec");
  if (e == std::string::npos) return false;
  size_t binStart = e + 5;
  while (binStart < s.size() && (s[binStart] == '\r' || s[binStart] == '\n')) ++binStart;
  size_t ctm = s.rfind("cleartomark");
  if (ctm == std::string::npos || ctm < binStart) return false;
  size_t trailer = ctm;
  while (trailer > binStart && (s[trailer - 1] == '0' || s[trailer - 1] == '\r' || s[trailer - 1] == '\n')) --trailer;
  std::vector<uint8_t> out;
  auto segment = [&](uint8_t type, size_t from, size_t to) {
    uint32_t n = uint32_t(to - from);
    out.push_back(0x80);
    out.push_back(type);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), font.begin() + long(from), font.begin() + long(to));
  };
  segment(1, 0, binStart);
  segment(2, binStart, trailer);
  segment(1, trailer, font.size());
  out.push_back(0x80);
  out.push_back(3);
  font.swap(out);
  return true;
}

}  // namespace arcpack
