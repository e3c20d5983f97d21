/*
 * Builds an archive in memory: each add call codes or copies an entry's bytes and appends its
 * header and data to body_; finish then puts the marker and main header (with the comment) in
 * front and, in the current layout, an end block behind. Entry headers come from entryHeader
 * (current layout, CRC-prefixed blocks via emitBlock) or oldEntryHeader (1.x layout, plain
 * fields). first_ and coded_ track which entries may be marked solid, and unpVer_ picks the coder.
 * finish caches its result, so every entry must be added before its first call.
 */
#include "tools/arcpack/ArchiveWriter.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "archive/Crc32.h"
#include "tools/arcpack/OldEncryptor.h"

namespace arcpack {

namespace {

// A fixed DOS date and time written into every entry header, so no header depends on the clock or
// the file system.
constexpr uint32_t kDosTime = (45u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 10u;

// Little-endian: low byte first.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
// 32 bits as two little-endian halves, low half first; e.g. 0x11223344 gives 44 33 22 11.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Prefix the block with its CRC and size.
void emitBlock(std::vector<uint8_t>& out, uint8_t type, uint16_t flags, const std::vector<uint8_t>& body) {
  // h holds type, flags, size and body. The size 7 counts the CRC (2), type (1), flags (2) and
  // size (2) fields, so an empty body, as in the end block, gives 7.
  std::vector<uint8_t> h;
  h.push_back(type);
  put16(h, flags);
  put16(h, uint32_t(7 + body.size()));
  h.insert(h.end(), body.begin(), body.end());
  // The CRC covers everything after the CRC field; only the low 16 bits of the complemented CRC-32
  // are kept.
  uint32_t crc = arc::crc32Update(0xFFFFFFFF, h.data(), h.size());
  put16(out, ~crc & 0xFFFF);
  out.insert(out.end(), h.begin(), h.end());
}

}  // namespace

// Current layout, unpack version 29, no further main flags.
ArchiveWriter::ArchiveWriter(bool solid, const EncoderOptions& options)
    : ArchiveWriter(WriterOptions{solid, false, 29, 0}, options) {}

// The old layout writes version 13 whatever unpVer asks, so addFile's Lz entries there go through
// enc15_.
ArchiveWriter::ArchiveWriter(const WriterOptions& w, const EncoderOptions& options)
    : opt_(w), unpVer_(w.oldLayout ? 13 : w.unpVer), encoder_(options) {}

void ArchiveWriter::setComment(const ArchiveComment& comment) {
  comment_ = comment;
  hasComment_ = true;
}

// Picks the coder by version: 13 to 15 go to Encoder15, 20 and 26 to Encoder20, 29 and 36 to
// LzEncoder; any other version, e.g. 16, throws.
std::vector<uint8_t> ArchiveWriter::code(uint8_t version, const std::vector<uint8_t>& data, bool solid) {
  if (version <= 15) return enc15_.encodeEntry(data.data(), data.size(), solid);
  if (version == 20 || version == 26) return enc20_.encodeEntry(data.data(), data.size(), solid);
  if (version == 29 || version == 36) return encoder_.encodeEntry(data.data(), data.size(), solid);
  throw std::invalid_argument("arcpack: no coding for unpack version " + std::to_string(version));
}

void ArchiveWriter::addPacked(const std::string& name, const std::vector<uint8_t>& packed, uint64_t unpSize,
                              uint32_t crc, uint8_t method, uint8_t unpVer, bool encrypted) {
  // The old header has a 16-bit checksum field, so only the low 16 bits of crc are written, and
  // unpVer is not used.
  if (opt_.oldLayout) {
    oldEntryHeader(name, encrypted ? 0x04 : 0, packed.size(), size_t(unpSize), uint16_t(crc), method);
  } else {
    // entryHeader writes unpVer_, so it is swapped for the caller's version and put back, leaving
    // later addFile calls on the archive's own version. Attributes here are 0x20, not attributes_.
    uint8_t saved = unpVer_;
    unpVer_ = unpVer;
    uint16_t flags = 0x00C0;
    if (opt_.solid && !first_) flags |= 0x0010;  // continues the previous entry's stream
    if (encrypted) flags |= 0x0004;
    entryHeader(0x74, name, flags, packed.size(), unpSize, crc, method, 0x20);
    unpVer_ = saved;
  }
  body_.insert(body_.end(), packed.begin(), packed.end());
  // Any entry, stored or not, makes later ones count as not first for the solid flag.
  first_ = false;
}

// Fields in order: packed and unpacked sizes (low 32 bits), host, CRC, time, version, method, name
// length, attributes, then the high 32 bits of both sizes when large, the name and the service
// data.
void ArchiveWriter::entryHeader(uint8_t type, const std::string& nameIn, uint16_t flags, uint64_t packSize,
                                uint64_t unpSize, uint32_t crc, uint8_t method, uint32_t attributes,
                                const std::vector<uint8_t>& serviceData) {
  std::string name = nameIn;
  for (char& c : name)
    if (c == '/') c = '\\';
  // The unpacked limit is one lower than the packed one, so an unpacked size of exactly 0xFFFFFFFF
  // also takes the large form.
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
  b.insert(b.end(), serviceData.begin(), serviceData.end());
  // 0x8000 is set on every block entryHeader writes, beside the caller's flags.
  emitBlock(body_, type, uint16_t(flags | 0x8000), b);
}

// The 1.x header goes straight into body_ with no CRC; its size field, 21 + name length, counts
// the fixed fields (4+4+2+2+4+1+1+1+1+1 = 21) and the name.
void ArchiveWriter::oldEntryHeader(const std::string& nameIn, uint8_t flags, size_t packSize, size_t unpSize,
                                   uint16_t checksum, uint8_t method) {
  std::string name = nameIn;
  for (char& c : name)
    if (c == '/') c = '\\';
  // The name length is one byte, so longer names are refused, not cut.
  if (name.size() > 255) throw std::invalid_argument("arcpack: old-layout names hold at most 255 bytes");
  put32(body_, uint32_t(packSize));
  put32(body_, uint32_t(unpSize));
  put16(body_, checksum);
  put16(body_, uint32_t(21 + name.size()));
  put32(body_, kDosTime);
  // Only the low byte of attributes_ is kept.
  body_.push_back(uint8_t(attributes_));
  body_.push_back(flags);
  body_.push_back(2);  // read as unpack version 13
  body_.push_back(uint8_t(name.size()));
  // Methods arrive as 0x30-based codes: stored 0x30 becomes 0, coded 0x33 becomes 3.
  body_.push_back(uint8_t(method - 0x30));
  body_.insert(body_.end(), name.begin(), name.end());
}

void ArchiveWriter::addFile(const std::string& name, const std::vector<uint8_t>& data, Method method,
                            bool keepTablesForNext) {
  const bool encrypt = !password_.empty();
  // Checked before any coding, so a refused entry leaves the archive unchanged.
  if (encrypt && unpVer_ >= 29)
    throw std::invalid_argument("arcpack: entries of version 29 and above are not encrypted here");
  std::vector<uint8_t> packed;
  uint8_t m = 0x30;
  bool solidEntry = false;
  // The 1.5 and 2.0 codings, and the old layout whose version is 13, go through code().
  if (method == Method::Lz && unpVer_ < 29) {
    // The decoder continues the stream of the previous coded entry; for
    // versions up to 15 it does so for every entry after the first of a
    // solid archive, so a coded entry cannot follow a stored first one there.
    if (opt_.solid && unpVer_ <= 15 && !first_ && !coded_)
      throw std::invalid_argument("arcpack: a solid archive of the 1.5 coding starts with a coded entry");
    // Here an entry is solid only once an earlier entry was coded, since stored entries do not
    // pass through these coders; e.g. stored, coded, coded gives solid flags on the third entry
    // only.
    solidEntry = opt_.solid && coded_;
    packed = code(unpVer_, data, solidEntry);
    coded_ = true;
    m = 0x33;
  } else if (method == Method::Lz) {
    // At version 29 and above the LZ coder continues over every entry after the first, stored or
    // not; only this path passes keepTablesForNext.
    solidEntry = opt_.solid && !first_;
    packed = encoder_.encodeEntry(data.data(), data.size(), solidEntry, keepTablesForNext);
    m = 0x33;
  } else if (method == Method::Ppmd) {
    if (opt_.solid) throw std::invalid_argument("arcpack: PPMd entries are for archives that are not solid");
    if (unpVer_ < 29) throw std::invalid_argument("arcpack: PPMd entries are of version 29");
    // The PPMd encoder is made on first use and then reused; restart makes each entry's block
    // start a fresh model, and the block, written into packed, ends with the entry end.
    if (!ppmd_) ppmd_.reset(new PpmdEncoder);
    ppmd_->startEntry(false);
    PpmdBlockOptions o = ppmdOptions_;
    o.restart = true;
    ppmd_->startBlock(packed, o);
    ppmd_->encode(data.data(), data.size());
    ppmd_->endBlock(PpmdEncoder::BlockEnd::EntryEnd);
    m = 0x33;
  } else {
    // Stored entries keep method 0x30.
    packed = data;
  }
  // Encryption comes after coding, so the cipher works on the packed bytes; the version is passed
  // to pick the cipher.
  if (encrypt) OldEncryptor(password_, unpVer_).encrypt(packed);
  if (opt_.oldLayout) {
    // The old layout stores a 16-bit checksum of the unpacked data instead of a CRC.
    uint16_t sum = arc::oldChecksum16(0, data.data(), data.size());
    oldEntryHeader(name, encrypt ? 0x04 : 0, packed.size(), data.size(), sum, m);
  } else {
    uint32_t crc = ~arc::crc32Update(0xFFFFFFFF, data.data(), data.size());
    uint16_t flags = 0x00C0;  // 4 MB window
    if (encrypt) flags |= 0x0004;
    if (solidEntry) flags |= 0x0010;
    entryHeader(0x74, name, flags, packed.size(), data.size(), crc, m, attributes_);
  }
  body_.insert(body_.end(), packed.begin(), packed.end());
  first_ = false;
}

void ArchiveWriter::addFiltered(const std::string& name, const std::vector<uint8_t>& filterInput,
                                const std::vector<uint8_t>& original, const std::vector<uint8_t>& record) {
  // The header carries original's size and CRC while the coder consumes filterInput; the password
  // is not applied on this path.
  uint32_t crc = ~arc::crc32Update(0xFFFFFFFF, original.data(), original.size());
  uint16_t flags = 0x00C0;
  bool solidEntry = opt_.solid && !first_;
  if (solidEntry) flags |= 0x0010;
  std::vector<uint8_t> packed = encoder_.encodeEntry(filterInput.data(), filterInput.size(), solidEntry, false, &record);
  entryHeader(0x74, name, flags, packed.size(), original.size(), crc, 0x33, 0x20);
  body_.insert(body_.end(), packed.begin(), packed.end());
  first_ = false;
}

void ArchiveWriter::addDirectory(const std::string& name) {
  // A folder is a header with no data: flags 0x00E0, attribute 0x10, stored method, sizes and CRC
  // zero. It leaves first_ as it is, so a folder added first does not make the next entry solid.
  if (opt_.oldLayout) throw std::invalid_argument("arcpack: folders are not written in the old layout");
  entryHeader(0x74, name, 0x00E0, 0, 0, 0, 0x30, 0x10);
}

void ArchiveWriter::addService(const std::string& name, const std::vector<uint8_t>& serviceData,
                               const std::vector<uint8_t>& data) {
  // Block type 0x7A with the data stored, so the packed and unpacked sizes are equal; the service
  // data follows the name inside the header.
  uint32_t crc = ~arc::crc32Update(0xFFFFFFFF, data.data(), data.size());
  entryHeader(0x7A, name, 0, data.size(), data.size(), crc, 0x30, 0, serviceData);
  body_.insert(body_.end(), data.begin(), data.end());
}

// The comment's bytes as they follow the main header.
std::vector<uint8_t> ArchiveWriter::commentBytes() {
  const ArchiveComment& c = comment_;
  std::vector<uint8_t> text(c.text.begin(), c.text.end());
  std::vector<uint8_t> data = text;
  // Given packedData is used as it is; otherwise a packed comment is coded by a fresh coder, so it
  // never continues the entries' streams.
  if (c.packed && !c.packedData.empty()) {
    data = c.packedData;
  } else if (c.packed) {
    // In the old layout the coding is the 1.5 one plus the comment cipher, whatever codeVersion
    // says.
    if (opt_.oldLayout) {
      data = Encoder15().encodeEntry(text.data(), text.size(), false);
      OldEncryptor::forComment().encrypt(data);
    } else if (c.codeVersion <= 15) {
      data = Encoder15().encodeEntry(text.data(), text.size(), false);
    } else if (c.codeVersion < 29) {
      data = Encoder20().encodeEntry(text.data(), text.size(), false);
    } else {
      data = LzEncoder().encodeEntry(text.data(), text.size(), false);
    }
  }
  std::vector<uint8_t> out;
  if (opt_.oldLayout) {
    // Length, then for a coded comment the unpacked length before its data.
    put16(out, uint32_t(data.size() + (c.packed ? 2 : 0)));
    if (c.packed) put16(out, uint32_t(text.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  // The CRC is of the unpacked text: the low 16 bits of the complemented CRC-32.
  uint16_t crc = uint16_t(~arc::crc32Update(0xFFFFFFFF, text.data(), text.size()));
  if (c.badCrc) crc = uint16_t(crc ^ 0x5A5A);
  std::vector<uint8_t> h;
  // Fields: type 0x75, flags 0, size 13 + data (2 CRC + 1 + 2 + 2 + 2 + 1 + 1 + 2 = 13), unpacked
  // length, version, method, text CRC.
  h.push_back(0x75);
  put16(h, 0);
  put16(h, uint32_t(13 + data.size()));
  put16(h, uint32_t(text.size()));
  // The version is unpVer when set, else the coding's version for a packed comment, else 29; a
  // stored comment writes method 0x30.
  h.push_back(c.unpVer ? c.unpVer : (c.packed ? c.codeVersion : 29));
  h.push_back(c.packed ? c.method : 0x30);
  put16(h, crc);
  // The header CRC stops before the comment data.
  uint32_t hc = arc::crc32Update(0xFFFFFFFF, h.data(), h.size());
  put16(out, ~hc & 0xFFFF);
  out.insert(out.end(), h.begin(), h.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

const std::vector<uint8_t>& ArchiveWriter::finish() {
  // Later calls return the cached bytes, so entries added after the first call are not written.
  if (finished_) return out_;
  finished_ = true;
  out_.clear();
  std::vector<uint8_t> comment;
  // The comment is built first because its size goes into the main header.
  if (hasComment_) comment = commentBytes();
  if (opt_.oldLayout) {
    const uint8_t marker[4] = {'z', 'p', 'a', '^'};
    out_.assign(marker, marker + 4);
    // Old main header: 4 marker bytes, size 7 + comment (4 + 2 + 1), one flag byte with 0x08
    // solid, 0x02 comment, 0x10 packed comment; no end block follows.
    uint8_t flags = uint8_t(opt_.mainFlags | (opt_.solid ? 0x08 : 0));
    if (hasComment_) flags |= uint8_t(0x02 | (comment_.packed ? 0x10 : 0));
    put16(out_, uint32_t(7 + comment.size()));
    out_.push_back(flags);
    out_.insert(out_.end(), comment.begin(), comment.end());
    out_.insert(out_.end(), body_.begin(), body_.end());
    return out_;
  }
  const uint8_t marker[7] = {'z', 'p', 'a', '!', 0x1A, 0x07, 0x00};
  out_.assign(marker, marker + 7);
  uint16_t flags = uint16_t(opt_.mainFlags | (opt_.solid ? 0x0008 : 0));
  // main holds six zero bytes after the flags and size.
  std::vector<uint8_t> main;
  put16(main, 0);
  put32(main, 0);
  if (hasComment_) {
    // The main header's CRC covers the 13 bytes read as the main header;
    // its size also covers the comment block inside it.
    flags |= 0x0002;
    // Built by hand, not by emitBlock, because the size must include the comment while the CRC
    // must not.
    std::vector<uint8_t> h;
    h.push_back(0x73);
    put16(h, flags);
    put16(h, uint32_t(13 + comment.size()));
    h.insert(h.end(), main.begin(), main.end());
    uint32_t hc = arc::crc32Update(0xFFFFFFFF, h.data(), h.size());
    put16(out_, ~hc & 0xFFFF);
    out_.insert(out_.end(), h.begin(), h.end());
    out_.insert(out_.end(), comment.begin(), comment.end());
  } else {
    emitBlock(out_, 0x73, flags, main);
  }
  out_.insert(out_.end(), body_.begin(), body_.end());
  // The end block has no body, so its size is 7.
  emitBlock(out_, 0x7B, 0, {});
  return out_;
}

// False when the file cannot be opened, fully written or closed; the archive is finished in any
// case.
bool ArchiveWriter::writeTo(const std::string& path) {
  const std::vector<uint8_t>& d = finish();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
  return std::fclose(f) == 0 && ok;
}

bool type1ToPfb(std::vector<uint8_t>& font) {
  // Input whose first byte is 0x80 is taken as PFB already.
  if (!font.empty() && font[0] == 0x80) return true;
  std::string s(font.begin(), font.end());
  size_t e = s.find("eexec");
  if (e == std::string::npos) return false;
  // The binary part starts after "eexec" and any line breaks following it.
  size_t binStart = e + 5;
  while (binStart < s.size() && (s[binStart] == '\r' || s[binStart] == '\n')) ++binStart;
  // From the last "cleartomark", backwards over the zeros and line breaks before it, is where the
  // clear trailer starts.
  size_t ctm = s.rfind("cleartomark");
  if (ctm == std::string::npos || ctm < binStart) return false;
  size_t trailer = ctm;
  while (trailer > binStart && (s[trailer - 1] == '0' || s[trailer - 1] == '\r' || s[trailer - 1] == '\n')) --trailer;
  std::vector<uint8_t> out;
  // Each segment: 0x80, its type (1 text, 2 binary), a 4-byte little-endian length, then the
  // bytes; e.g. a 300-byte part gives length bytes 2C 01 00 00.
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
  // Type 3 marks the end of the file and has no length.
  out.push_back(0x80);
  out.push_back(3);
  // The font is replaced only on success; when false is returned it is unchanged.
  font.swap(out);
  return true;
}

}  // namespace arcpack
