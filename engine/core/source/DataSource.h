// The engine's one byte source: a local file, an "http://" address, or an
// entry of an archive file (names like "C:\tmp\data.arc ext:CMap\Identity-H").
// Addresses and archive entries are read whole into memory at open, so
// reads, seeks and tells on them are memory operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class GString;

class DataSource {
 public:
  enum Kind : int32_t { kindNone = 0, kindFile = 1, kindUrl = 2, kindArchiveEntry = 3 };

  // Reads one archive entry whole into out. The archive reader's loader is
  // the default; tests put fakes in its place. With none, archive-entry
  // names cannot be opened.
  using ArchiveEntryLoader = bool (*)(const char* archivePath, const char* entryName,
                                      std::vector<uint8_t>* out);
  static void setArchiveEntryLoader(ArchiveEntryLoader loader);
  static ArchiveEntryLoader archiveEntryLoader();

  // Largest response body kept for an address; longer ones fail to open.
  static const int64_t maxUrlBytes = int64_t(512) << 20;

  DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;
  ~DataSource();

  // Closes what was open, then opens name; mode ("rb", "wb" ...) applies to
  // local files only. Returns the open result: 1 on success, else 0.
  int open(const char* name, const char* mode);
  // Back to kind none; the open result stays as it was.
  void close();
  int openResult() const { return openResult_; }
  Kind kind() const { return kind_; }

  // Reads up to n bytes; returns the count (0 on a closed source or n <= 0).
  int read(void* buf, int n);
  // Next byte 0..255, or -1 at the end.
  int getByte();
  // origin 0 start, 1 current, 2 end. Returns 1 on success, else 0 and the
  // position is unchanged. Memory kinds stay within 0..size.
  int seek(int64_t offset, int origin);
  int64_t tell();
  // Bytes in the source: learnt once at open for a file opened for reading
  // only and for the memory kinds; -1 for other files.
  int64_t size() const { return size_; }
  // Up to size - 1 bytes, ending after LF, after CR, or after CR LF (stored).
  // Null when no byte was read or size < 2.
  char* readLine(char* buf, int size);
  // The next read yields byte again (one byte of push-back, every kind).
  void pushBack(int byte);
  // Local files only; other kinds write nothing (write returns 0, putByte
  // returns byte).
  int write(const void* buf, int n);
  int putByte(int byte);

 private:
  friend int openTempDataSource(GString** name, DataSource* source, const char* mode, const char* suffix);
  bool openMemory(Kind kind, std::vector<uint8_t>&& data);
  void adoptFile(FILE* f);
  // A file opened for reading only is read through buf_: a parser seeks back
  // and forth over a few kilobytes all the time, and each stdio seek costs
  // system calls and a refill.
  bool buffered() const { return kind_ == kindFile && size_ >= 0; }
  bool fillBuffer();

  Kind kind_ = kindNone;
  FILE* file_ = nullptr;
  std::vector<uint8_t> data_;  // address body or archive entry
  int64_t pos_ = -1;           // memory kinds and buffered files: next byte; -1 while closed
  int pushed_ = -1;            // same kinds: pushed-back byte, -1 none
  int64_t size_ = -1;          // see size()
  std::vector<uint8_t> buf_;   // buffered file: bytes from bufStart_
  int64_t bufStart_ = 0;
  int64_t filePos_ = -1;       // buffered file: where the FILE stands, -1 unknown
  int32_t openResult_ = 0;
};

// Creates a new temporary file exclusively (a fresh name that no other file
// had) in the folder named by TEMP (or the system's temporary folder), with
// suffix appended to the name when given, and opens source on it with mode.
// On success stores the name as a new GString in *name and returns 1; on
// failure sets *name to null and returns 0.
int openTempDataSource(GString** name, DataSource* source, const char* mode, const char* suffix);
