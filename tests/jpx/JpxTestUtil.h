// Shared helpers of the JPEG 2000 tests: fixture files, decoding through
// JPXStream over memory, and a PNM reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/raster/jpx/JPXStream.h"

namespace jpxtest {

// Fixtures are looked up under the test data directory's jpx folder.
inline std::string fixturePath(const std::string& name) { return std::string(PG_TEST_DATA_DIR) + "/jpx/" + name; }

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> data;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  if (!f) return data;
  uint8_t buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

inline std::vector<uint8_t> fixture(const std::string& name) { return readFile(fixturePath(name)); }

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, channels = 0, bits = 0;
  std::vector<uint8_t> bytes;
  std::string error;
};

// Rewinds a JPXStream over data and reads it to the end.
inline Decoded decode(const std::vector<uint8_t>& data) {
  Decoded d;
  // The stream reads from data's buffer, so data must stay alive until finish.
  JPXStream str(new MemStream(data.data(), 0, int64_t(data.size()), nullptr));
  str.rewind();
  // Width, height, channels, depth and error text are taken right after rewind, before any sample
  // is read.
  d.width = str.width();
  d.height = str.height();
  d.channels = str.channels();
  d.bits = str.bitsPerComponent();
  d.error = str.errorText();
  uint8_t buf[4096];
  int n;
  while ((n = str.readBlock(buf, sizeof buf)) > 0) d.bytes.insert(d.bytes.end(), buf, buf + n);
  // Success rests on the width alone, so a stream that stops early still counts; the length of
  // bytes shows how much came.
  d.ok = d.width > 0;
  str.finish();
  return d;
}

struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

// Binary PGM / PPM with maxval 255 (comments allowed); width 0 on failure.
inline Pnm readPnm(const std::vector<uint8_t>& d) {
  Pnm p;
  size_t i = 0;
  // Skips blanks and '#' comments up to the line end, then reads decimal digits; -1 when no digit
  // follows.
  auto token = [&]() -> long {
    for (;;) {
      while (i < d.size() && (d[i] == ' ' || d[i] == '\n' || d[i] == '\r' || d[i] == '\t')) ++i;
      if (i < d.size() && d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
        continue;
      }
      break;
    }
    long v = 0;
    bool any = false;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
      v = v * 10 + (d[i++] - '0');
      any = true;
    }
    return any ? v : -1;
  };
  // Only P5 (one channel) and P6 (three channels) are read.
  if (d.size() < 3 || d[0] != 'P' || (d[1] != '5' && d[1] != '6')) return p;
  int ch = d[1] == '5' ? 1 : 3;
  i = 2;
  long w = token(), h = token(), mx = token();
  if (w <= 0 || h <= 0 || mx != 255 || i >= d.size()) return p;
  // Skips the single whitespace byte after the maxval.
  ++i;
  // For example, a 33 x 27 P6 image needs 2673 bytes; fewer left fails, and bytes past them are
  // ignored.
  size_t n = size_t(w) * size_t(h) * size_t(ch);
  if (d.size() - i < n) return p;
  p.width = int(w);
  p.height = int(h);
  p.channels = ch;
  p.pixels.assign(d.begin() + long(i), d.begin() + long(i + n));
  return p;
}

}  // namespace jpxtest
