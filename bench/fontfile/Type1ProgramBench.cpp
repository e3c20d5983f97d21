// Time of the Type 1 rebuild: a real program (NimbusSans, urw-base35), a
// glyph that calls a subroutine of a megabyte 32,400 times (each call
// copied and decrypted all of it: minutes), and programs whose glyphs run
// their whole budget of operators (the longest any input can take: the
// budget of a program of 1 MB in the document, and of one of 20 KB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/graphics/fontfile/FoFiType1Program.h"

namespace {

std::string readFile(const char* path) {
  std::string s;
  if (FILE* f = fopen(path, "rb")) {
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    fclose(f);
  }
  return s;
}

std::string repeat(int n, const std::string& what) {
  std::string r;
  for (int i = 0; i < n; ++i) r += what;
  return r;
}

std::string entry(const std::string& key, const std::string& data, const std::string& end) {
  return key + " " + std::to_string(data.size()) + " RD " + data + end;
}

// A program of charstrings given plain (lenIV -1): subroutines, then
// glyphs g0, g1, ... all alike.
std::string program(const std::vector<std::string>& subrs, const std::string& glyph, int glyphs) {
  std::string p = "\x01\x02\x03\x04" "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}"
                  "executeonly def\n/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
                  "/lenIV -1 def\n/Subrs " + std::to_string(subrs.size()) + " array\n";
  for (size_t i = 0; i < subrs.size(); ++i) p += entry("dup " + std::to_string(i), subrs[i], " NP\n");
  p += "ND\n2 index /CharStrings " + std::to_string(glyphs) + " dict dup begin\n";
  for (int g = 0; g < glyphs; ++g) p += entry("/g" + std::to_string(g), glyph, " ND\n");
  p += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
  return "%!PS-AdobeFont-1.0: B\n/FontName /B def\n/FontMatrix [0.001 0 0 0.001 0 0] def\ncurrentfile eexec\n" +
         type1Encrypt(p);
}

// Charstring bytes: 0 (139), callsubr (10), return (11), hsbw (13),
// endchar (14); n 0 .. 107 is n + 139.
const std::string kCall0 = "\x8b\x0a", kCall1 = "\x8c\x0a", kReturn = "\x0b", kWidth = "\x8b\x8b\x0d",
                  kEnd = "\x0e";

// Also the charstring bytes a rebuild decrypts.
void rebuild(benchmark::State& state, const std::string& bytes, int64_t stored) {
  const uint64_t before = FoFiType1Program::charStringBytesDecrypted();
  for (auto _ : state) {
    std::unique_ptr<FoFiType1Program> p = FoFiType1Program::parse(bytes.data(), (int)bytes.size(), 0, 0, stored);
    if (!p) {
      state.SkipWithError("not rebuilt");
      return;
    }
    benchmark::DoNotOptimize(p->glyphs().size());
  }
  state.counters["decrypted_bytes"] =
      (double)(FoFiType1Program::charStringBytesDecrypted() - before) / (double)state.iterations();
}

void BM_RebuildNimbusSans(benchmark::State& state) {
  const std::string bytes = readFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  if (bytes.empty()) {
    state.SkipWithError("no urw-base35 fonts");
    return;
  }
  rebuild(state, bytes, (int64_t)bytes.size());
}

void BM_RebuildCallsOfABigSubroutine(benchmark::State& state) {
  const std::string bytes = program({kReturn + std::string(1 << 20, '\x8b'), repeat(180, kCall0) + kReturn},
                                    kWidth + repeat(180, kCall1) + kEnd, 1);
  rebuild(state, bytes, (int64_t)bytes.size());
}

// Every glyph runs 99,000 operators that write nothing; the program's
// budget ends the rebuild (it is refused).
void BM_RebuildWholeBudget(benchmark::State& state) {
  const std::string bytes = program({kReturn, repeat(110, kCall0) + kReturn}, kWidth + repeat(300, kCall1) + kEnd,
                                    400);
  const int64_t stored = state.range(0);
  for (auto _ : state) {
    std::unique_ptr<FoFiType1Program> p = FoFiType1Program::parse(bytes.data(), (int)bytes.size(), 0, 0, stored);
    benchmark::DoNotOptimize(p.get());
  }
}

}  // namespace

BENCHMARK(BM_RebuildNimbusSans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildCallsOfABigSubroutine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildWholeBudget)->Arg(20000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
