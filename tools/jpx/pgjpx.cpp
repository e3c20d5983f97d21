// pgjpx in.jp2|in.j2k out.pnm: decodes through JPXStream; 1 or 3 channels
// of 8 bits become PGM / PPM, anything else raw rows. Prints the geometry.
#include <cstdio>

#include "engine/core/source/DataSource.h"
#include "engine/core/stream/Stream.h"
#include "engine/raster/jpx/JPXStream.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pgjpx input output\n");
    return 2;
  }
  // Read from the file as a document's stream is, not from a copy in memory.
  DataSource file;
  if (!file.open(argv[1], "rb")) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  uint8_t buf[65536];
  JPXStream str(new FileStream(&file, 0, false, 0, nullptr));
  str.rewind();
  if (!str.width()) {
    std::fprintf(stderr, "decode failed: %s\n", str.errorText().c_str());
    return 1;
  }
  std::FILE* o = std::fopen(argv[2], "wb");
  if (!o) return 1;
  if (str.bitsPerComponent() == 8 && (str.channels() == 1 || str.channels() == 3)) {
    std::fprintf(o, "P%d\n%d %d\n255\n", str.channels() == 1 ? 5 : 6, str.width(), str.height());
  }
  size_t total = 0;
  int got;
  while ((got = str.readBlock(buf, int(sizeof buf))) > 0) {
    std::fwrite(buf, 1, size_t(got), o);
    total += size_t(got);
  }
  std::fclose(o);
  std::printf("%d x %d, %d channels, %d bits, %zu bytes\n", str.width(), str.height(), str.channels(),
              str.bitsPerComponent(), total);
  return 0;
}
