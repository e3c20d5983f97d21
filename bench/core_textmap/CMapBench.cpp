// Parse time, tree size and peak memory of the largest Adobe CMaps (and of
// the four-byte code spaces that would take hundreds of megabytes as plain
// trees). Peak memory is measured in a fresh process per map (this program
// run again with PG_CMAP_PEAK naming the file): the growth of its peak
// resident size while it parses the map once.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/base/GString.h"

namespace {

namespace fs = std::filesystem;

std::string cmapPath(const std::string& collection, const std::string& name) {
  std::string root = PG_CMAP_DATA_DIR;
  if (root.empty() || !fs::is_directory(root)) return "";
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename().string().rfind(collection + "-", 0) == 0) return (e.path() / "CMap" / name).string();
  return "";
}

CodeToCidMap* parse(const std::string& text, const char* name) {
  GString coll("Bench"), n(name);
  return CodeToCidMap::parseBytes(nullptr, &coll, &n, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Peak resident size of this process in kilobytes (its own address space,
// unlike the resource usage, which keeps the peak of the process it
// replaced).
long residentPeakKilobytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// In the measuring process: parse the file named by PG_CMAP_PEAK once and
// print the growth of the peak resident size in kilobytes, then leave.
struct PeakProbe {
  PeakProbe() {
    const char* path = std::getenv("PG_CMAP_PEAK");
    if (!path) return;
    std::string text = readAll(path);
    long before = residentPeakKilobytes();
    CodeToCidMap* map = parse(text, "Probe");
    long after = residentPeakKilobytes();
    std::printf("%ld\n", after - before);
    if (map) map->release();
    std::fflush(stdout);
    _exit(0);
  }
} peakProbe;

long peakKilobytes(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    setenv("PG_CMAP_PEAK", path.c_str(), 1);
    execl("/proc/self/exe", "maps_bench", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[64] = {};
  ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return n > 0 ? std::strtol(buf, nullptr, 10) : -1;
}

void parseCMap(benchmark::State& state, const char* collection, const char* name) {
  std::string path = cmapPath(collection, name);
  std::string text = path.empty() ? "" : readAll(path);
  if (text.empty()) {
    state.SkipWithError("Adobe cmap-resources not found");
    return;
  }
  for (auto _ : state) {
    CodeToCidMap* map = parse(text, name);
    map->release();
  }
  // The tree's size, counted outside the timed loop (the count walks it).
  CodeToCidMap* map = parse(text, name);
  size_t nodes = map->nodeCount(), bytes = map->treeBytes();
  map->release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["tree_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_MB"] = static_cast<double>(peakKilobytes(path)) / 1024;
}

// Appends the codes below the prefix code[0..depth) that map to a CID other
// than 0, found through lookups alone.
void mappedCodes(const CodeToCidMap* map, uint8_t* code, int depth, std::vector<std::vector<uint8_t>>* out) {
  for (int b = 0; b < 256; ++b) {
    code[depth] = static_cast<uint8_t>(b);
    for (int i = depth + 1; i < 4; ++i) code[i] = 0;
    int used = 0;
    uint32_t cid = map->lookup(code, 4, &used);
    if (used > depth + 1 && depth < 3) mappedCodes(map, code, depth + 1, out);
    else if (cid) out->emplace_back(code, code + used);
  }
}

// The font's path: a string of 16,384 mapped codes in random order, each
// looked up with the rest of the string as its length.
void lookupCMap(benchmark::State& state, const char* collection, const char* name) {
  std::string path = cmapPath(collection, name);
  std::string text = path.empty() ? "" : readAll(path);
  if (text.empty()) {
    state.SkipWithError("Adobe cmap-resources not found");
    return;
  }
  CodeToCidMap* map = parse(text, name);
  std::vector<std::vector<uint8_t>> codes;
  uint8_t code[4] = {};
  mappedCodes(map, code, 0, &codes);
  std::mt19937 rng(1);
  std::vector<uint8_t> string;
  const int count = 16384;
  for (int i = 0; i < count; ++i) {
    const auto& c = codes[rng() % codes.size()];
    string.insert(string.end(), c.begin(), c.end());
  }
  const int size = static_cast<int>(string.size());
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int pos = 0; pos < size;) {
      int used = 0;
      sum += map->lookup(string.data() + pos, size - pos, &used);
      pos += used;
    }
    benchmark::DoNotOptimize(sum);
  }
  map->release();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

}  // namespace

BENCHMARK_CAPTURE(lookupCMap, UniGB_UCS2_H, "Adobe-GB1", "UniGB-UCS2-H");
BENCHMARK_CAPTURE(lookupCMap, GBK2K_H, "Adobe-GB1", "GBK2K-H");
BENCHMARK_CAPTURE(lookupCMap, UniJIS_UTF32_H, "Adobe-Japan1", "UniJIS-UTF32-H");
BENCHMARK_CAPTURE(lookupCMap, UniCNS_UTF8_H, "Adobe-CNS1", "UniCNS-UTF8-H");
BENCHMARK_CAPTURE(lookupCMap, _90ms_RKSJ_H, "Adobe-Japan1", "90ms-RKSJ-H");

BENCHMARK_CAPTURE(parseCMap, UniCNS_UCS2_H, "Adobe-CNS1", "UniCNS-UCS2-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniCNS_UTF32_H, "Adobe-CNS1", "UniCNS-UTF32-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniCNS_UTF8_H, "Adobe-CNS1", "UniCNS-UTF8-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniGB_UCS2_H, "Adobe-GB1", "UniGB-UCS2-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniGB_UTF32_H, "Adobe-GB1", "UniGB-UTF32-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniGB_UTF16_H, "Adobe-GB1", "UniGB-UTF16-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, GBK2K_H, "Adobe-GB1", "GBK2K-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniJIS_UTF32_H, "Adobe-Japan1", "UniJIS-UTF32-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniJIS2004_UTF16_H, "Adobe-Japan1", "UniJIS2004-UTF16-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniJISX02132004_UTF32_H, "Adobe-Japan1", "UniJISX02132004-UTF32-H")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, _90ms_RKSJ_H, "Adobe-Japan1", "90ms-RKSJ-H")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseCMap, UniKS_UTF32_H, "Adobe-Korea1", "UniKS-UTF32-H")->Unit(benchmark::kMillisecond);
