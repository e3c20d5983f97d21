// Parse time of large fonts: a 65,000-glyph TrueType font with a post 2.0
// table naming every glyph and a CJK cmap, the same with CFF outlines, and a
// real font (DejaVu Sans); lookups through the CJK cmap and the post names;
// conversion of the CFF font to Type 1, and Type 42 and repair writing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/base/GMem.h"
#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

// Reads the whole file in 64 KiB chunks. A file that cannot be opened gives an empty vector.
std::vector<char> readFile(const std::string& path) {
  std::vector<char> v;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    fclose(f);
  }
  return v;
}

// Keeps each file's bytes by name in a static list searched linearly, so each file is read once
// per process. A name starting with '/' is an absolute path; any other name is relative to
// PG_BENCH_FONTS. An unreadable file is kept as an empty entry.
const std::vector<char>& font(const std::string& name) {
  static std::vector<std::pair<std::string, std::vector<char>>> cache;
  for (auto& e : cache)
    if (e.first == name) return e.second;
  std::string path = name[0] == '/' ? name : std::string(PG_BENCH_FONTS) + "/" + name;
  cache.emplace_back(name, readFile(path));
  return cache.back().second;
}

void parseTrueType(benchmark::State& state, const std::string& name) {
  const std::vector<char>& bytes = font(name);
  if (bytes.empty()) {
    state.SkipWithError(("missing " + name).c_str());
    return;
  }
  // Each iteration loads the font from memory and deletes it. Bytes processed are the file size
  // per iteration.
  for (auto _ : state) {
    FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
    if (!ff) {
      state.SkipWithError("did not parse");
      return;
    }
    benchmark::DoNotOptimize(ff->glyphCount());
    delete ff;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_ParseBigTrueType(benchmark::State& state) { parseTrueType(state, "big-cjk.ttf"); }
void BM_ParseBigOpenTypeCFF(benchmark::State& state) { parseTrueType(state, "big-cjk.otf"); }
void BM_ParseDejaVuSans(benchmark::State& state) {
  parseTrueType(state, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

void BM_ParseBigCFFTable(benchmark::State& state) {
  const std::vector<char>& bytes = font("big-cjk.otf");
  FoFiTrueType* ot = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ot) {
    state.SkipWithError("did not parse");
    return;
  }
  // The table directory gives the offset and length of "CFF ", so only that table's bytes are
  // parsed in the loop.
  const TrueTypeTable& t = ot->table(ot->findTable("CFF "));
  for (auto _ : state) {
    FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data() + t.offset, t.length);
    benchmark::DoNotOptimize(ff);
    delete ff;
  }
  delete ot;
}

void BM_LookupCJKCmap(benchmark::State& state) {
  const std::vector<char>& bytes = font("big-cjk.ttf");
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ff) {
    state.SkipWithError("did not parse");
    return;
  }
  int sub = 0;
  // Keeps the last subtable with platform 3 and encoding 1, or subtable 0 if there is none.
  for (int i = 0; i < ff->cmapCount(); ++i)
    if (ff->cmapPlatform(i) == 3 && ff->cmapEncoding(i) == 1) sub = i;
  for (auto _ : state) {
    int sum = 0;
    // Looks up 0x4E00..0x9FFE, which is 20,991 codes per iteration. Summing the glyph ids keeps
    // every lookup live.
    for (uint32_t c = 0x4E00; c < 0x9FFF; ++c) sum += ff->mapCodeToGlyph(sub, c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (0x9FFF - 0x4E00));
  delete ff;
}

void BM_LookupPostNames(benchmark::State& state) {
  const std::vector<char>& bytes = font("big-cjk.ttf");
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ff) {
    state.SkipWithError("did not parse");
    return;
  }
  char name[16];
  for (auto _ : state) {
    int sum = 0;
    for (int i = 21000; i < 22000; ++i) {
      // Builds names g21000 through g21999; 16 bytes holds the six characters and the terminator.
      snprintf(name, sizeof name, "g%05d", i);
      sum += ff->mapNameToGlyph(name);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  delete ff;
}

// A writer callback that adds each chunk's length to the int64_t at data and drops the bytes.
void countBytes(void* data, const char*, int n) { *static_cast<int64_t*>(data) += n; }

// Conversion of the 65,000-glyph CFF font to a Type 1 font (hex eexec), in
// MB of CFF data per second; the output size is reported as a counter.
void BM_ConvertBigCFFToType1(benchmark::State& state) {
  const std::vector<char>& bytes = font("big-cjk.otf");
  FoFiTrueType* ot = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ot) {
    state.SkipWithError("did not parse");
    return;
  }
  const TrueTypeTable& t = ot->table(ot->findTable("CFF "));
  FoFiType1C* ff = FoFiType1C::loadFromBuffer(bytes.data() + t.offset, t.length);
  int64_t out = 0;
  for (auto _ : state) {
    // out is reset so the counter reports the size of one conversion rather than the sum over all
    // iterations.
    out = 0;
    // state.range(0) is passed as the writer's boolean flag, so the runs with Arg 0 and Arg 1 time
    // both settings.
    ff->writeType1(nullptr, nullptr, state.range(0) != 0, countBytes, &out);
  }
  // Throughput counts the CFF table's input bytes, not the output.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.length));
  state.counters["output_MB"] = static_cast<double>(out) / 1e6;
  delete ff;
  delete ot;
}

// The 65,000-glyph TrueType font as a Type 42 font and as a repaired file.
void BM_WriteBigType42(benchmark::State& state) {
  const std::vector<char>& bytes = font("big-cjk.ttf");
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ff) {
    state.SkipWithError("did not parse");
    return;
  }
  // A 256-entry code-to-glyph map, all zero.
  uint16_t map[256] = {};
  for (auto _ : state) {
    int64_t out = 0;
    ff->writeType42("Big", nullptr, map, countBytes, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  delete ff;
}

void BM_RepairBigTrueType(benchmark::State& state) {
  // The bytes are copied out of the cache because they are patched below. Other benchmarks keep
  // reading the unchanged file.
  std::vector<char> bytes = font("big-cjk.ttf");
  // A short hmtx makes the writer rebuild the file instead of passing it on.
  FoFiTrueType* probe = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  int hhea = probe ? probe->table(probe->findTable("hhea")).offset : 0;
  delete probe;
  // Bytes 34 and 35 of hhea hold numberOfHMetrics big-endian; writing 0 then 1 sets it to 1.
  bytes[hhea + 34] = 0;
  bytes[hhea + 35] = 1;
  FoFiTrueType* ff = FoFiTrueType::loadFromBuffer(bytes.data(), static_cast<int>(bytes.size()));
  if (!ff) {
    state.SkipWithError("did not parse");
    return;
  }
  for (auto _ : state) {
    int64_t out = 0;
    ff->writeRepaired(countBytes, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  delete ff;
}

// Arg 0 and Arg 1 select the writeType1 flag.
BENCHMARK(BM_ConvertBigCFFToType1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBigType42)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairBigTrueType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBigTrueType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBigOpenTypeCFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDejaVuSans)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseBigCFFTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupCJKCmap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupPostNames)->Unit(benchmark::kMicrosecond);

}  // namespace
