// Operators per second and allocations per operator of content runs into a
// device that draws nothing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/graphics/ContentInterpreter.h"
#include "tests/graphics/ObjectText.h"

namespace {
// Counts every call of the replaced global operator new and new[] in the process, from any thread;
// contentRun reads it before and after each run.
std::atomic<long long> allocations{0};
}

// The replaced operator new allocates with malloc, so free is the match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Asks malloc for at least one byte, since a zero-size new must still return a distinct non-null
// pointer, and throws bad_alloc when malloc fails.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Every delete form, sized ones included, hands the block back to free to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Answers true to these three queries and leaves everything else to OutputDev.
class NullOutputDev : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool runsType3Glyphs() override { return true; }
};

PdfObject contentStream(const std::string& content) {
  PdfObject obj;
  parseContentStream(content, &obj);
  return obj;
}

// 23 operators per repetition.
const char* kSnippet =
    "q 1 0 0 1 5 5 cm 0.5 g 1 0 0 RG 2 w [3 1] 0 d 1 J 0 j 10 M "
    "10 10 m 20 20 l 30 10 40 40 50 50 c h f 0 0 100 100 re W n /G0 gs 0 0 1 RG 5 5 m 6 6 l S Q\n";
// Counted by hand from kSnippet (q, cm, g, RG, w, d, J, j, M, m, l, c, h, f, re, W, n, gs, RG, m,
// l, S, Q); a changed snippet needs a changed count, or both counters go wrong.
const int kOpsPerSnippet = 23;

// Joins 500 copies of the snippet into one stream, built once outside the timed loop; the /G0
// entry in the resources is what the snippet's gs operator looks up.
void contentRun(benchmark::State& state, const std::string& snippet, int opsPerSnippet) {
  const int reps = 500;
  std::string content;
  for (int i = 0; i < reps; ++i) content += snippet;
  PdfObject stream = contentStream(content);
  PdfObject resources;
  parseObjectText("<< /ExtGState << /G0 << /ca 0.5 /BM /Normal >> >> >>", &resources);
  NullOutputDev dev;
  const PdfRect box{0, 0, 612, 792};
  long long ops = 0, allocs = 0;
  for (auto _ : state) {
    // A fresh interpreter each iteration, so no state carries over; its construction is timed but
    // its allocations are not counted, as the count is read after it.
    ContentInterpreter ci(nullptr, &dev, resources.dictValue(), &box, nullptr, nullptr, nullptr);
    long long before = allocations.load(std::memory_order_relaxed);
    ci.runContents(&stream, true);
    allocs += allocations.load(std::memory_order_relaxed) - before;
    // For the graphics snippet each iteration adds 500 × 23 = 11500 operators.
    ops += (long long)reps * opsPerSnippet;
  }
  state.counters["ops_per_s"] = benchmark::Counter((double)ops, benchmark::Counter::kIsRate);
  // Guards the division when no iteration ran.
  state.counters["allocs_per_op"] = ops ? (double)allocs / (double)ops : 0;
  stream.release();
  resources.release();
}

void BM_GraphicsOperators(benchmark::State& state) { contentRun(state, kSnippet, kOpsPerSnippet); }
BENCHMARK(BM_GraphicsOperators);

// Unknown and not-yet-handled operators: the cost of parsing and lookup.
void BM_SkippedOperators(benchmark::State& state) {
  // Nine operators: foo, Tf, Tj, Td, BT, ET, BMC, EMC and sc.
  contentRun(state, "1 2 foo /F1 12 Tf (abc) Tj 3 4 Td BT ET /X BMC EMC 1 2 3 4 5 sc\n", 9);
}
BENCHMARK(BM_SkippedOperators);

}  // namespace
