// Decoding speed of the DCT and CCITT decoders in megapixels per second,
// each next to a reference library decoding the same input to memory in the
// same process: a 24-megapixel photo as a baseline and as a progressive JPEG
// (libjpeg-turbo through the libjpeg interface, asked for the same output as
// ours: replicating upsampling, the accurate integer transform), and an A4
// page at 600 dpi as Group 4 and as Group 3, one- and two-dimensional (libtiff
// reading the strip). The inputs are made once per run with cjpeg and tiffcp
// in a temporary folder. Run with
// --benchmark_repetitions and the pairs interleave within one process.
// All figures are wall time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include <csetjmp>

#include "engine/core/stream/CCITTFaxStream.h"
#include "engine/core/stream/DCTStream.h"

namespace fs = std::filesystem;

namespace {

// 6000 × 4000 is the 24,000,000 pixels that setRate reports for one decode of either photo.
constexpr int photoWidth = 6000, photoHeight = 4000;
// Rows are packed one bit per pixel, so a row takes (4960 + 7) / 8 = 620 bytes and the page 620 ×
// 7016 bytes.
constexpr int pageWidth = 4960, pageHeight = 7016;  // A4 at 600 dpi

// A file that cannot be opened gives an empty vector, which the callers treat as failure.
std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only an exit status of exactly 0 counts as success, so a missing cjpeg or tiffcp makes the
// inputs fail rather than the process.
bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// Built once through inputs(). Every benchmark checks ok first and skips with an error when the
// external tools did not produce all inputs.
struct Inputs {
  fs::path dir;
  std::vector<uint8_t> baseline, progressive;
  // Fax pages by coding: the TIFF file and its strip.
  enum Fax { g4, g3OneDim, g3TwoDim, faxKinds };
  std::vector<uint8_t> faxFile[faxKinds], faxStrip[faxKinds];
  bool ok = false;

  Inputs() {
    // The random suffix gives each run its own folder.
    dir = fs::temp_directory_path() / ("pg-codecs-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    // Short-circuit: when the photo fails the page is never made, and ok stays false either way.
    ok = makePhoto() && makePage();
  }
  ~Inputs() {
    // The error_code overload keeps a failed removal from throwing during static destruction at
    // exit.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Full path as a string, for building the tool command lines.
  std::string path(const char* name) const { return (dir / name).string(); }

  // Gradients, edges and noise: a photo-like load for the entropy decoder.
  bool makePhoto() {
    std::ofstream out(dir / "photo.ppm", std::ios::binary);
    out << "P6\n" << photoWidth << " " << photoHeight << "\n255\n";
    std::mt19937 rng(3);
    std::vector<uint8_t> row(size_t(photoWidth) * 3);
    for (int y = 0; y < photoHeight; ++y) {
      for (int x = 0; x < photoWidth; ++x) {
        int n = int(rng() % 17) - 8;
        // Red ramps left to right and green top to bottom. The noise n in [-8, 8] is added to red
        // and subtracted from green, then both are clamped to 0..255.
        int r = (x * 255) / photoWidth + n, g = (y * 255) / photoHeight - n;
        // A checkerboard of 40-pixel squares: x = 45, y = 10 gives 1 + 0, odd, so blue is 200.
        int b = ((x / 40 + y / 40) & 1) ? 200 : 40;
        row[size_t(x) * 3] = uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
        row[size_t(x) * 3 + 1] = uint8_t(g < 0 ? 0 : (g > 255 ? 255 : g));
        row[size_t(x) * 3 + 2] = uint8_t(b);
      }
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    // Closed before cjpeg runs so the whole PPM is on disk when it is read.
    out.close();
    if (!run("cjpeg -quality 85 -outfile " + path("baseline.jpg") + " " + path("photo.ppm")) ||
        !run("cjpeg -quality 85 -progressive -outfile " + path("progressive.jpg") + " " + path("photo.ppm")))
      return false;
    baseline = readFile(dir / "baseline.jpg");
    progressive = readFile(dir / "progressive.jpg");
    // An empty read of either JPEG fails the inputs.
    return !baseline.empty() && !progressive.empty();
  }

  // Lines of "words" (black blocks of varying width) like a typed page.
  bool makePage() {
    int rowBytes = (pageWidth + 7) / 8;
    std::vector<uint8_t> bits(size_t(rowBytes) * pageHeight, 0);  // 0 = white
    std::mt19937 rng(4);
    for (int line = 300; line + 60 < pageHeight - 300; line += 100) {
      int x = 300;
      // Each word is 40 to 299 pixels wide with a gap of 30 to 59. Words start before x = 4360, so
      // the widest still ends inside the 4960-pixel row.
      while (x < pageWidth - 600) {
        int w = 40 + int(rng() % 260);
        for (int y = line; y < line + 50; ++y)
          for (int i = x; i < x + w; ++i)
            if ((i * 7 + y * 3) % 11 != 0) bits[size_t(y) * rowBytes + size_t(i / 8)] |= uint8_t(0x80 >> (i % 8));
        x += w + 30 + int(rng() % 30);
      }
    }
    // Uncompressed little-endian TIFF, 0 = white, one strip.
    std::ofstream out(dir / "page.tif", std::ios::binary);
    auto u16 = [&](uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)); u16(uint16_t(v >> 16)); };
    // Little-endian TIFF byte order followed by the magic 42.
    out.write("II*\0", 4);
    // The directory sits after the 8-byte header and the pixel data.
    u32(uint32_t(8 + bits.size()));
    out.write(reinterpret_cast<const char*>(bits.data()), std::streamsize(bits.size()));
    struct Entry { uint16_t tag, type; uint32_t value; };
    // Width, length, 1 bit per sample, no compression, photometric 0 (white is zero), strip at
    // offset 8, 1 sample, one strip of every row, and its byte count. Type 3 is SHORT, type 4 is
    // LONG.
    const Entry entries[] = {{256, 4, pageWidth}, {257, 4, pageHeight}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0},
                             {273, 4, 8}, {277, 3, 1}, {278, 4, pageHeight}, {279, 4, uint32_t(bits.size())}};
    u16(uint16_t(std::size(entries)));
    for (const Entry& e : entries) {
      u16(e.tag);
      u16(e.type);
      u32(1);
      // A SHORT value is stored in the first two bytes of the 4-byte value field, padded with
      // zero.
      if (e.type == 3) {
        u16(uint16_t(e.value));
        u16(0);
      } else {
        u32(e.value);
      }
    }
    // A next-directory offset of 0 ends the directory chain.
    u32(0);
    out.close();
    // Passing the page height as rows per strip keeps each output a single strip, which stripOf
    // depends on.
    const char* codings[faxKinds] = {"g4", "g3:1d", "g3:2d"};
    for (int f = 0; f < faxKinds; ++f) {
      std::string name = "page-" + std::to_string(f) + ".tif";
      if (!run(std::string("tiffcp -c ") + codings[f] + " -r " + std::to_string(pageHeight) + " " +
               path("page.tif") + " " + path(name.c_str())))
        return false;
      faxFile[f] = readFile(dir / name);
      faxStrip[f] = stripOf(faxFile[f]);
      if (faxStrip[f].empty()) return false;
    }
    return true;
  }

  // The one strip of a little-endian TIFF as written by tiffcp.
  static std::vector<uint8_t> stripOf(const std::vector<uint8_t>& t) {
    // Little-endian readers matching the byte order the file was written in.
    auto rd16 = [&](size_t o) { return uint32_t(t[o] | (t[o + 1] << 8)); };
    auto rd32 = [&](size_t o) { return rd16(o) | (rd16(o + 2) << 16); };
    // Only files starting with 'I' (little-endian) are accepted.
    if (t.size() < 8 || t[0] != 'I') return {};
    size_t ifd = rd32(4);
    uint32_t n = rd16(ifd), offset = 0, count = 0;
    for (uint32_t i = 0; i < n; ++i) {
      size_t e = ifd + 2 + 12 * i;
      // A SHORT value is read from the low two bytes of the value field, and any other type as 32
      // bits.
      uint32_t v = rd16(e + 2) == 3 ? rd16(e + 8) : rd32(e + 8);
      if (rd16(e) == 273) offset = v;
      if (rd16(e) == 279) count = v;
    }
    // The sum is done in size_t, so a large offset plus count cannot wrap. A file lacking the
    // strip tags yields offset 0 and count 0, an empty strip, which fails the inputs.
    if (size_t(offset) + count > t.size()) return {};
    return std::vector<uint8_t>(t.begin() + offset, t.begin() + offset + count);
  }
};

Inputs& inputs() {
  // Built on the first benchmark that runs, not at registration, and destroyed at exit, which
  // removes the folder.
  static Inputs in;
  return in;
}

void setRate(benchmark::State& state, double pixels) {
  // An iteration-invariant rate is multiplied by the iteration count and divided by elapsed time.
  // A 24 MP decode taking 0.2 s reports 120 MP/s.
  state.counters["MP/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void decodeAll(Stream& s) {
  // One 64 KiB buffer shared by every call; the decoded bytes are discarded.
  static std::vector<uint8_t> buf(1 << 16);
  s.rewind();
  while (s.readBlock(buf.data(), int(buf.size())) > 0) {
  }
  s.finish();
}

void BM_DCT(benchmark::State& state, bool progressive) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  const std::vector<uint8_t>& data = progressive ? in.progressive : in.baseline;
  for (auto _ : state) {
    // A new stream each iteration, so header parsing and decoder set-up are timed along with the
    // pixels.
    DCTStream s(new MemStream(data.data(), 0, int64_t(data.size()), nullptr), -1);
    decodeAll(s);
  }
  setRate(state, double(photoWidth) * photoHeight);
}

// libjpeg-turbo decoding the same bytes to memory, row by row.
struct JpegErr {
  // mgr must stay the first member: cinfo.err points at it, and error_exit casts that pointer back
  // to JpegErr to find jump.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

bool libjpegDecode(const std::vector<uint8_t>& data, std::vector<uint8_t>& rows) {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // A capture-less lambda converts to the function pointer libjpeg expects. It jumps back to the
  // setjmp instead of returning into libjpeg.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); };
  // Returns nonzero only when arrived at through longjmp after a libjpeg error.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Set after jpeg_read_header, which fills in defaults, and before jpeg_start_decompress, which
  // uses them.
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  // A 16-row band reused for every call. Each read overwrites it, and the loop ends on
  // output_scanline, since a call may return fewer than 16 rows.
  rows.resize(stride * 16);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW ptrs[16];
    for (int i = 0; i < 16; ++i) ptrs[i] = rows.data() + stride * size_t(i);
    jpeg_read_scanlines(&cinfo, ptrs, 16);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

void BM_LibJpeg(benchmark::State& state, bool progressive) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  const std::vector<uint8_t>& data = progressive ? in.progressive : in.baseline;
  // Kept outside the loop, so the band is allocated only on the first decode.
  std::vector<uint8_t> rows;
  for (auto _ : state) {
    if (!libjpegDecode(data, rows)) {
      state.SkipWithError("libjpeg failed");
      return;
    }
  }
  setRate(state, double(photoWidth) * photoHeight);
}

// libtiff over the G4 file in memory: opening it and decoding its one strip.
struct MemTiff {
  const std::vector<uint8_t>* data;
  toff_t pos;
};

TIFF* openMemTiff(MemTiff& m) {
  auto read = [](thandle_t h, tdata_t buf, tmsize_t n) -> tmsize_t {
    MemTiff* t = static_cast<MemTiff*>(h);
    // A position past the end leaves 0 bytes, so the read returns 0 instead of copying beyond the
    // vector.
    toff_t left = t->pos < t->data->size() ? t->data->size() - t->pos : 0;
    if (toff_t(n) > left) n = tmsize_t(left);
    std::memcpy(buf, t->data->data() + t->pos, size_t(n));
    t->pos += toff_t(n);
    return n;
  };
  auto write = [](thandle_t, tdata_t, tmsize_t) -> tmsize_t { return 0; };
  auto seek = [](thandle_t h, toff_t off, int whence) -> toff_t {
    MemTiff* t = static_cast<MemTiff*>(h);
    // SEEK_SET takes off as the absolute position.
    if (whence == SEEK_CUR) off += t->pos;
    if (whence == SEEK_END) off += t->data->size();
    t->pos = off;
    return off;
  };
  auto close = [](thandle_t) { return 0; };
  auto size = [](thandle_t h) -> toff_t { return static_cast<MemTiff*>(h)->data->size(); };
  auto map = [](thandle_t, tdata_t*, toff_t*) { return 0; };
  auto unmap = [](thandle_t, tdata_t, toff_t) {};
  // The name is not opened; all bytes come through the callbacks over m.
  return TIFFClientOpen("page-g4.tif", "rm", &m, read, write, seek, close, size, map, unmap);
}

void BM_LibTiffFax(benchmark::State& state, Inputs::Fax kind) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  // Room for the whole page uncompressed; anything short of a full page from TIFFReadEncodedStrip
  // counts as failure.
  std::vector<uint8_t> bits(size_t((pageWidth + 7) / 8) * pageHeight);
  for (auto _ : state) {
    MemTiff m{&in.faxFile[kind], 0};
    // Opened again each iteration, so directory parsing is timed as well.
    TIFF* t = openMemTiff(m);
    tmsize_t got = t ? TIFFReadEncodedStrip(t, 0, bits.data(), tmsize_t(bits.size())) : -1;
    if (t) TIFFClose(t);
    if (got != tmsize_t(bits.size())) {
      state.SkipWithError("libtiff failed");
      return;
    }
  }
  setRate(state, double(pageWidth) * pageHeight);
}

// Group 3 as TIFF writes it: an EOL before every row, and for the
// two-dimensional coding a tag bit after each EOL.
void BM_Fax(benchmark::State& state, Inputs::Fax kind) {
  Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("could not make the inputs (cjpeg, tiffcp)");
    return;
  }
  const std::vector<uint8_t>& strip = in.faxStrip[kind];
  // G4 gets -1, two-dimensional G3 gets 4, and one-dimensional G3 gets 0.
  int k = kind == Inputs::g4 ? -1 : (kind == Inputs::g3TwoDim ? 4 : 0);
  for (auto _ : state) {
    CCITTFaxStream s(new MemStream(strip.data(), 0, int64_t(strip.size()), nullptr), k, kind != Inputs::g4, false,
                     pageWidth, pageHeight, true, false);
    decodeAll(s);
  }
  setRate(state, double(pageWidth) * pageHeight);
}

void registerAll() {
  // Each pair gets the same wall-clock timing and units, so ours and the reference read side by
  // side.
  benchmark::RegisterBenchmark("DCT/baseline/ours", BM_DCT, false)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DCT/baseline/libjpeg-turbo", BM_LibJpeg, false)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DCT/progressive/ours", BM_DCT, true)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DCT/progressive/libjpeg-turbo", BM_LibJpeg, true)->UseRealTime()->Unit(benchmark::kMillisecond);
  const std::pair<const char*, Inputs::Fax> fax[] = {
      {"G4/A4-600dpi", Inputs::g4}, {"G3-1D/A4-600dpi", Inputs::g3OneDim}, {"G3-2D/A4-600dpi", Inputs::g3TwoDim}};
  for (const auto& [name, kind] : fax) {
    benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), BM_Fax, kind)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(name) + "/libtiff").c_str(), BM_LibTiffFax, kind)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// The comma expression runs registerAll during this file's static initialization, before the
// benchmark main lists the benchmarks.
const bool registered = (registerAll(), true);

}  // namespace
