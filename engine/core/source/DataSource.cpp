#include "engine/core/source/DataSource.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "archive/ArchiveEntryReader.h"
#include "engine/core/source/DataSourcePlatform.h"
#include "engine/core/base/GString.h"

namespace {

// Process-wide and read at each open, so a loader swapped in by setArchiveEntryLoader applies to
// every later open.
DataSource::ArchiveEntryLoader gArchiveEntryLoader = arc::loadArchiveEntry;

// Only s is lowered, so prefix must be written in lower case. The loop also stops at the end of s,
// because its NUL never equals a prefix byte.
bool startsWithNoCase(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix) {
    char a = *s, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Read through the source's own buffer: 4 KiB aligned blocks.
const int64_t kFileBlock = 4096;
// Four blocks per refill, so a seek a few kilobytes back usually stays inside the bytes already
// held.
const size_t kFileBuffer = 16384;

// Any of 'w', 'a' or '+' means the file may change, so its length cannot be learnt once; "rb"
// counts as read-only.
bool readOnlyMode(const char* mode) { return !std::strpbrk(mode, "wa+"); }

}  // namespace

void DataSource::setArchiveEntryLoader(ArchiveEntryLoader loader) { gArchiveEntryLoader = loader; }

DataSource::ArchiveEntryLoader DataSource::archiveEntryLoader() { return gArchiveEntryLoader; }

DataSource::DataSource() = default;

DataSource::~DataSource() { close(); }

int DataSource::open(const char* name, const char* mode) {
  close();
  openResult_ = 0;
  if (!name) return 0;

  // The first "ext:" decides the split. For "C:\tmp\data.arc ext:CMap\Identity-H" the archive path
  // is "C:\tmp\data.arc", dropping the one separator byte, and the entry is "CMap\Identity-H".
  if (const char* ext = std::strstr(name, "ext:")) {
    // "<archive path><one separator byte>ext:<entry name>"
    if (ext == name || !gArchiveEntryLoader) return 0;
    std::string archivePath(name, size_t(ext - name - 1));
    std::vector<uint8_t> entry;
    bool ok = false;
    try {
      // Running out of memory while loading a large entry makes the open fail instead of throwing
      // out of open.
      ok = gArchiveEntryLoader(archivePath.c_str(), ext + 4, &entry);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    // read and getByte count in int, so an entry longer than INT32_MAX is refused.
    if (!ok || entry.size() > size_t(INT32_MAX)) return 0;
    openResult_ = openMemory(kindArchiveEntry, std::move(entry)) ? 1 : 0;
    return openResult_;
  }

  if (startsWithNoCase(name, "http://")) {
    std::vector<uint8_t> body;
    bool ok = false;
    try {
      ok = dsplatform::httpGet(name, maxUrlBytes, &body);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) return 0;
    openResult_ = openMemory(kindUrl, std::move(body)) ? 1 : 0;
    return openResult_;
  }

  // With no mode the file opens as "rb", which also turns on buffering.
  if (!mode) mode = "rb";
  file_ = std::fopen(name, mode);
  if (!file_) return 0;
  kind_ = kindFile;
  openResult_ = 1;
  // Buffering starts only when both the seek to the end and the seek back succeed. Otherwise size_
  // keeps the -1 that close set and every call goes straight to stdio.
  if (readOnlyMode(mode)) {
    // The length learnt once; stdio passes reads of buf_'s size straight through.
    int64_t end = -1;
    if (dsplatform::fileSeek(file_, 0, 2)) end = dsplatform::fileTell(file_);
    if (end >= 0 && dsplatform::fileSeek(file_, 0, 0)) {
      size_ = end;
      pos_ = 0;
      filePos_ = 0;
      bufStart_ = 0;
      buf_.clear();
    }
  }
  return 1;
}

bool DataSource::fillBuffer() {
  if (pos_ >= size_) return false;
  // For pos_ 5000 the refill starts at 4096 and asks for bytes 4096 to 20479.
  const int64_t start = pos_ - pos_ % kFileBlock;
  // filePos_ records where the FILE already stands. After that read it is 20480, so a following
  // refill at 20480 skips the seek; -1 forces one.
  if (filePos_ != start && !dsplatform::fileSeek(file_, start, 0)) {
    filePos_ = -1;
    return false;
  }
  buf_.resize(kFileBuffer);
  size_t got = std::fread(buf_.data(), 1, kFileBuffer, file_);
  buf_.resize(got);
  bufStart_ = start;
  filePos_ = start + int64_t(got);
  // False when the read stopped short of pos_, for example at or past the end of the file.
  return pos_ < bufStart_ + int64_t(got);
}

// Always succeeds; it resets the position and push-back so the body is read from its first byte.
bool DataSource::openMemory(Kind kind, std::vector<uint8_t>&& data) {
  data_ = std::move(data);
  size_ = int64_t(data_.size());
  pos_ = 0;
  pushed_ = -1;
  kind_ = kind;
  return true;
}

// close leaves size_ at -1, so an adopted stream is never buffered and its writes go straight to
// stdio.
void DataSource::adoptFile(FILE* f) {
  close();
  file_ = f;
  kind_ = kindFile;
  openResult_ = 1;
}

void DataSource::close() {
  if (kind_ == kindFile && file_) std::fclose(file_);
  file_ = nullptr;
  // Swapping with empty vectors frees the memory itself, which clear would keep.
  std::vector<uint8_t>().swap(data_);
  std::vector<uint8_t>().swap(buf_);
  size_ = -1;
  bufStart_ = 0;
  filePos_ = -1;
  pos_ = -1;
  pushed_ = -1;
  kind_ = kindNone;
}

int DataSource::read(void* buf, int n) {
  if (n <= 0 || !buf) return 0;
  switch (kind_) {
    case kindFile: {
      if (!buffered()) return int(std::fread(buf, 1, size_t(n), file_));
      uint8_t* out = static_cast<uint8_t*>(buf);
      int got = 0;
      // A pushed byte is handed out before any buffered or stored byte.
      if (pushed_ >= 0) {
        out[got++] = uint8_t(pushed_);
        pushed_ = -1;
      }
      // Copies from the window when pos_ is inside it, otherwise refills. A refill that fails ends
      // the loop with a short count.
      while (got < n) {
        const int64_t bufEnd = bufStart_ + int64_t(buf_.size());
        if (pos_ >= bufStart_ && pos_ < bufEnd) {
          int64_t take = bufEnd - pos_;
          if (take > int64_t(n - got)) take = n - got;
          std::memcpy(out + got, buf_.data() + (pos_ - bufStart_), size_t(take));
          pos_ += take;
          got += int(take);
        } else if (!fillBuffer()) {
          break;
        }
      }
      return got;
    }
    case kindUrl:
    case kindArchiveEntry: {
      uint8_t* out = static_cast<uint8_t*>(buf);
      int got = 0;
      if (pushed_ >= 0) {
        out[got++] = uint8_t(pushed_);
        pushed_ = -1;
      }
      // avail is 0 when pos_ equals the size, so the call returns only a pushed byte, if any.
      int64_t avail = int64_t(data_.size()) - pos_;
      int64_t take = int64_t(n - got) < avail ? int64_t(n - got) : avail;
      if (take > 0) {
        std::memcpy(out + got, data_.data() + pos_, size_t(take));
        pos_ += take;
        got += int(take);
      }
      return got;
    }
    default:
      return 0;
  }
}

int DataSource::getByte() {
  switch (kind_) {
    case kindFile:
      if (!buffered()) return std::fgetc(file_);
      if (pushed_ >= 0) {
        int c = pushed_;
        pushed_ = -1;
        return c;
      }
      if ((pos_ < bufStart_ || pos_ >= bufStart_ + int64_t(buf_.size())) && !fillBuffer()) return -1;
      // fillBuffer returned true only with pos_ inside the new window, so this index is in range.
      return buf_[size_t(pos_++ - bufStart_)];
    case kindUrl:
    case kindArchiveEntry:
      if (pushed_ >= 0) {
        int c = pushed_;
        pushed_ = -1;
        return c;
      }
      if (pos_ >= int64_t(data_.size())) return -1;
      return data_[size_t(pos_++)];
    default:
      return -1;
  }
}

int DataSource::seek(int64_t offset, int origin) {
  switch (kind_) {
    case kindFile: {
      if (origin < 0 || origin > 2) return 0;
      if (!buffered()) return dsplatform::fileSeek(file_, offset, origin) ? 1 : 0;
      // As a file does: anywhere from 0 on, past the end too.
      int64_t base = origin == 0 ? 0 : origin == 1 ? tell() : size_;
      // Rejects results below 0 and positive overflow. With size_ 100, origin 2 and offset -150,
      // base + offset is -50 and the seek fails.
      if (offset > 0 ? offset > INT64_MAX - base : base + offset < 0) return 0;
      pos_ = base + offset;
      pushed_ = -1;
      return 1;
    }
    case kindUrl:
    case kindArchiveEntry: {
      int64_t size = int64_t(data_.size());
      int64_t base;
      if (origin == 0) base = 0;
      else if (origin == 1) base = tell();
      else if (origin == 2) base = size;
      else return 0;
      // Both terms lie within +-2^63 / 2 here, except offset: check first.
      if (offset > size || offset < -size) return 0;
      int64_t np = base + offset;
      // With size 100, pos 40, origin 1 and offset 70, np is 110 and the seek fails, leaving pos_
      // at 40.
      if (np < 0 || np > size) return 0;
      pos_ = np;
      pushed_ = -1;
      return 1;
    }
    default:
      return 0;
  }
}

int64_t DataSource::tell() {
  switch (kind_) {
    case kindFile:
      if (!buffered()) return dsplatform::fileTell(file_);
      // A pushed byte counts as unread, so the position reported is one before pos_.
      return pushed_ >= 0 && pos_ > 0 ? pos_ - 1 : pos_;
    case kindUrl:
    case kindArchiveEntry:
      return pushed_ >= 0 && pos_ > 0 ? pos_ - 1 : pos_;
    default:
      return 0;
  }
}

char* DataSource::readLine(char* buf, int size) {
  if (!buf || size < 2 || kind_ == kindNone) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = getByte();
    if (c < 0) break;
    buf[n++] = char(c);
    if (c == '\n') break;
    // For "ab\r\ncd" with size 10 the line is "ab\r\n". After a lone CR the next byte is pushed
    // back for the following call.
    if (c == '\r') {
      int d = getByte();
      if (d == '\n' && n < size - 1) buf[n++] = '\n';
      else if (d >= 0) pushBack(d);
      break;
    }
  }
  buf[n] = '\0';
  // At the end of the source with nothing read, this returns null even though buf was set to an
  // empty string.
  return n > 0 ? buf : nullptr;
}

void DataSource::pushBack(int byte) {
  if (byte < 0) return;
  switch (kind_) {
    case kindFile:
      if (!buffered()) {
        std::ungetc(byte & 0xff, file_);
      } else if (pushed_ < 0 && pos_ > bufStart_ && pos_ <= bufStart_ + int64_t(buf_.size()) &&
                 buf_[size_t(pos_ - 1 - bufStart_)] == uint8_t(byte)) {
        --pos_;
      } else {
        pushed_ = byte & 0xff;
      }
      break;
    case kindUrl:
    case kindArchiveEntry:
      // Step back when it is the byte just read, so tell and seek stay exact.
      if (pushed_ < 0 && pos_ > 0 && data_[size_t(pos_ - 1)] == uint8_t(byte)) --pos_;
      else pushed_ = byte & 0xff;
      break;
    default:
      break;
  }
}

int DataSource::write(const void* buf, int n) {
  if (kind_ != kindFile || n <= 0 || !buf) return 0;
  return int(std::fwrite(buf, 1, size_t(n), file_));
}

int DataSource::putByte(int byte) {
  if (kind_ != kindFile) return byte;
  return std::fputc(byte, file_);
}

int openTempDataSource(GString** name, DataSource* source, const char* mode, const char* suffix) {
  // Cleared first, so every failure return below leaves *name null.
  if (name) *name = nullptr;
  if (!name || !source) return 0;
  std::string folder = dsplatform::tempFolder();
  if (folder.empty()) return 0;
  std::string path;
  // The mode defaults to "wb" and the suffix to none.
  FILE* f = dsplatform::createTempFile(folder, suffix ? suffix : "", mode ? mode : "wb", &path);
  if (!f) return 0;
  // The source takes the stream we created; reopening by name would let
  // someone swap the file in between.
  source->adoptFile(f);
  *name = new GString(path.c_str());
  return 1;
}
