// Common base of the font-file parsers: a whole font file in memory and
// big-endian readers that never read outside it.
#pragma once

#include <cstdint>

// Receives the output of the font-file writers, one piece at a time, in
// output order.
typedef void (*FoFiWriteCallback)(void* data, const char* bytes, int length);

class FoFiBase {
 public:
  FoFiBase(const FoFiBase&) = delete;
  FoFiBase& operator=(const FoFiBase&) = delete;
  virtual ~FoFiBase();

  // Every reader returns 0 and clears *ok when the value does not lie wholly
  // inside the bytes; it never sets *ok.
  int readU8(int pos, bool* ok) const;
  int readS16BE(int pos, bool* ok) const;
  int readU16BE(int pos, bool* ok) const;
  // Values from 2^31 upward read negative.
  int32_t readU32BE(int pos, bool* ok) const;
  // size 1 to 4 bytes; size 0 gives 0 and leaves *ok alone.
  uint32_t readUVarBE(int pos, int size, bool* ok) const;
  // True when [pos, pos + size) lies inside the bytes (without overflow).
  bool rangeInside(int pos, int size) const;

  const uint8_t* bytes() const { return file_; }
  int length() const { return len_; }

 protected:
  FoFiBase(const char* bytes, int length, bool ownsBytes);

  // The whole file in engine memory (caller frees), or null when it cannot
  // be opened or read whole. Allocation failure throws GMemException.
  static char* readWholeFile(const char* path, int* length);

  // Moves the read view n bytes forward (a tolerated prefix).
  void skipPrefix(int n);

  const uint8_t* file_;  // the read view
  int len_;

 private:
  char* buffer_;  // as allocated
  bool ownsBytes_;
};
