// The time of one page turn in the single-page layout after N pages were
// visited (N = 1, 50, 200 of a 220-page document): the turn message, the
// paint plan and the rendering of every planned slice, as the window does
// it. It must not grow with N; the counter says how many pixels a turn
// renders (one page's).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/front/PDFFile.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PaintPlan.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewHost.h"

using namespace viewctl;

namespace {

constexpr int pageCount = 220;

// A window of 600 x 800 client pixels without scroll bars.
class BenchHost : public NullViewHost {
 public:
  bool clientSize(WindowRef, int32_t* cx, int32_t* cy) override {
    *cx = 600;
    *cy = 800;
    return true;
  }
  bool windowMetrics(WindowRef, WindowMetrics* m) override {
    *m = WindowMetrics{};
    m->outerWidth = 602;
    m->outerHeight = 802;
    m->borderWidth = m->borderHeight = 1;
    m->vBarWidth = m->hBarHeight = 16;
    return true;
  }
};

// Pages of a few shapes each, as in a plain report.
std::string documentPath() {
  static std::string path;
  if (!path.empty()) return path;
  PdfTextWriter w;
  w.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  w.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  for (int i = 0; i < pageCount; ++i) {
    w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    std::string c = "0.2 0.3 0.6 rg";
    for (int j = 0; j < 40; ++j)
      c += " " + std::to_string(50 + (i * 7 + j * 13) % 400) + " " + std::to_string(60 + j * 18) + " 120 9 re f";
    w.add("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  std::string pdf = w.finish();
  path = writeScratchFile("page-turns", reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size());
  return path;
}

int64_t turnTo(BenchHost& host, WindowRef window, DocRecord& r, int page) {
  handleControlMessage(host, window, msgGoToPage, (MessageWParam)page, 0);
  PaintPlan plan = planPaint(host, r, ControlRect{0, 0, 600, 800});
  int64_t pixels = 0;
  for (const PagePaint& p : plan.pages) {
    if (!renderPlannedSlice(r, p)) continue;
    pixels += (int64_t)(p.slice.right - p.slice.left) * (p.slice.bottom - p.slice.top);
  }
  return pixels;
}

void BM_PageTurnAfterVisiting(benchmark::State& state) {
  static const bool loaded = loadEngineSettings(nullptr) >= 0;
  (void)loaded;
  const int visited = (int)state.range(0);
  DocHandle doc = pdfOpenDocument(documentPath().c_str(), nullptr, nullptr);
  if (!doc) {
    state.SkipWithError("the document does not open");
    return;
  }
  BenchHost host;
  int window = 0;
  handleControlMessage(host, &window, msgAttach, 0, reinterpret_cast<MessageLParam>(doc));
  DocRecord* r = findDocRecordByWindow(&window);
  handleControlMessage(host, &window, msgGoToPage, 1, 72);
  for (int page = 1; page <= visited; ++page) turnTo(host, &window, *r, page);
  int64_t pixels = 0, turns = 0;
  bool forward = true;
  for (auto _ : state) {
    pixels += turnTo(host, &window, *r, forward ? visited + 1 : visited);
    forward = !forward;
    ++turns;
  }
  state.counters["pixels_per_turn"] = turns ? (double)pixels / (double)turns : 0;
  handleControlMessage(host, &window, msgDetach, 0, 0);
  pdfCloseDocument(doc);
}
BENCHMARK(BM_PageTurnAfterVisiting)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
