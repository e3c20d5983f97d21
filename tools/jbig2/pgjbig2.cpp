// pgjbig2 [-n repeat] [globals.jb2] page.jb2 out.pbm
// Decodes embedded JBIG2 segments (as a PDF holds them) to a PBM file, with
// the engine's decoder. With -n the decode runs that many times (for timing
// against jbig2dec).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/jbig2/JBIG2Stream.h"

static std::vector<uint8_t> readFile(const char* path) {
  std::vector<uint8_t> d;
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::perror(path);
    std::exit(1);
  }
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  return d;
}

int main(int argc, char** argv) {
  int repeat = 1;
  int a = 1;
  if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
    repeat = std::atoi(argv[2]);
    a = 3;
  }
  int left = argc - a;
  if (left != 2 && left != 3) {
    std::fprintf(stderr, "usage: pgjbig2 [-n repeat] [globals.jb2] page.jb2 out.pbm\n");
    return 2;
  }
  std::vector<uint8_t> globals, page;
  if (left == 3) globals = readFile(argv[a++]);
  page = readFile(argv[a++]);
  const char* out = argv[a];
  std::unique_ptr<JBIG2Bitmap> bmp;
  for (int i = 0; i < repeat; ++i)
    bmp = JBIG2Stream::decodeSegments(globals.data(), globals.size(), page.data(), page.size(), nullptr);
  if (!bmp) {
    std::fprintf(stderr, "pgjbig2: no page\n");
    return 1;
  }
  FILE* f = std::fopen(out, "wb");
  if (!f) {
    std::perror(out);
    return 1;
  }
  std::fprintf(f, "P4\n%d %d\n", bmp->width(), bmp->height());
  std::fwrite(bmp->rows(), 1, size_t(bmp->lineSize()) * size_t(bmp->height()), f);
  std::fclose(f);
  return 0;
}
