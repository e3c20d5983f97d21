// A JPEG 2000 file or codestream as it comes: the image-parameter query,
// then two full decodes (the second rewind must start over cleanly), every
// delivered byte read (up to 256 KB). Images are held to a megapixel so that runs stay fast.
#include <cstddef>
#include <cstdint>

#include "engine/raster/jpx/JPXStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jpx::Limits limits;
  limits.maxSamples = int64_t(1) << 20;
  limits.maxCodeBlocks = int64_t(1) << 14;
  JPXStream s(new MemStream(data, 0, int64_t(size), nullptr), limits);
  int bits = 0;
  StreamColorSpaceMode mode = streamCSNone;
  s.queryImageParams(&bits, &mode);
  uint8_t buf[4096];
  for (int pass = 0; pass < 2; ++pass) {
    s.rewind();
    // Tiles without data are cheap to declare and deliver zeros: a few
    // hundred kilobytes of output cover every path of the row code (and are
    // many rows when rows are narrow).
    size_t total = 0;
    int n;
    while (total < (size_t(1) << 18) && (n = s.readBlock(buf, sizeof buf)) > 0) total += size_t(n);
  }
  s.finish();
  return 0;
}
