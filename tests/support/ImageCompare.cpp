/*
 * Renders PDF pages and reads reference PNGs as 8-bit RGB images, then scores how far two images
 * differ at the pixels either one inks. matchScene renders a page, loads its reference PNG and
 * hands both to matchReference with the limits limitsFor picks for the case. matchReference runs
 * compare on the pair and also on a blank page and on a copy of the reference with one piece of
 * ink moved by shiftOneGlyph, so a case fails when the real pair falls outside the limits or when
 * either of those decoys falls inside them. compare marks the mismatched pixels, and largestGroup
 * sizes the biggest touching patch of them.
 */
#include "tests/support/ImageCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/core/stream/FlateStream.h"
#include "engine/core/stream/Stream.h"
#include "engine/front/PDFFile.h"
#include "engine/raster/splash/SplashRasterBitmap.h"

namespace imagetest {

namespace {

// Returns an empty vector when the file cannot be opened, which readPng rejects as shorter than a
// PNG signature.
std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Reads a big-endian 32-bit value, the byte order of PNG chunk lengths and IHDR sizes.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Iterative flood fill over 8-connected marked pixels that clears each mark as it is reached, so
// every pixel joins exactly one group and the caller's marks are all zero afterwards. Two pixels
// touching only at a corner form one group of 2.
int64_t largestGroup(std::vector<uint8_t>* marks, int w, int h) {
  int64_t largest = 0;
  std::vector<size_t> stack;
  for (size_t start = 0; start < marks->size(); ++start) {
    if (!(*marks)[start]) continue;
    int64_t size = 0;
    (*marks)[start] = 0;
    stack.assign(1, start);
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      ++size;
      const int x = int(i % w), y = int(i / w);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          const size_t j = (size_t)yy * w + xx;
          if ((*marks)[j]) (*marks)[j] = 0, stack.push_back(j);
        }
    }
    largest = std::max(largest, size);
  }
  return largest;
}

}  // namespace

// A pixel is ink when any channel is below 239, so near-white paper such as (240,240,240) is
// ignored by every count.
bool carriesInk(const uint8_t* p) { return p[0] < 239 || p[1] < 239 || p[2] < 239; }

// Inclusive per-channel test: with levels 12, values 100 and 112 are close, 100 and 113 are not.
bool pixelsClose(const uint8_t* a, const uint8_t* b, int levels) {
  return std::abs(a[0] - b[0]) <= levels && std::abs(a[1] - b[1]) <= levels && std::abs(a[2] - b[2]) <= levels;
}

// Walks the chunks after the 8-byte signature, concatenating every IDAT payload. Only 8-bit RGB,
// non-interlaced images are accepted (IHDR bit depth 8, colour type 2, interlace 0).
bool readPng(const std::string& path, Rgb* img) {
  std::vector<uint8_t> f = readFile(path);
  if (f.size() < 8) return false;
  std::vector<uint8_t> idat;
  size_t pos = 8;
  while (pos + 12 <= f.size()) {
    uint32_t len = be32(&f[pos]);
    // Rejects a chunk whose stated length would run past the end of the file.
    if (len > f.size() - pos - 12) return false;
    std::string type(reinterpret_cast<const char*>(&f[pos + 4]), 4);
    const uint8_t* d = &f[pos + 8];
    if (type == "IHDR") {
      img->width = (int)be32(d);
      img->height = (int)be32(d + 4);
      if (d[8] != 8 || d[9] != 2 || d[12] != 0) return false;
    } else if (type == "IDAT") {
      idat.insert(idat.end(), d, d + len);
    }
    pos += 12 + len;
  }
  img->px.assign((size_t)img->width * img->height * 3, 0);
  // Predictor 15 with width columns, 3 components and 8 bits undoes the PNG per-row filters while
  // inflating, so the decoded bytes are plain RGB triples.
  FlateStream s(new MemStream(idat.data(), 0, (int64_t)idat.size(), nullptr), 15, img->width, 3, 8);
  s.rewind();
  int n = s.readBlock(img->px.data(), (int)img->px.size());
  // Succeeds only when the stream yields exactly width*height*3 bytes.
  return n == (int)img->px.size();
}

bool renderPage(const std::string& pdf, double dpi, Rgb* img, int page) {
  PDFFile file;
  // Paper is white, matching the paper colour carriesInk treats as empty.
  if (!file.open(pdf.c_str(), nullptr, nullptr) || !file.startRendering(255, 255, 255)) return false;
  // The -1 slice bounds render the whole page at the same resolution on both axes.
  if (!file.renderPageSlice(page, -1, -1, -1, -1, 0, dpi, dpi, outputPurposeView, nullptr, nullptr)) return false;
  SplashRasterBitmap* b = file.rasterBitmap(false);
  img->width = b->width;
  img->height = b->height;
  img->px.resize((size_t)b->width * b->height * 3);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) splashRasterBitmapPixel(b, x, y, &img->px[((size_t)y * b->width + x) * 3]);
  return true;
}

bool compare(const Rgb& ours, const Rgb& ref, Comparison* result, int levels, int radius) {
  // Sizes may differ by one pixel either way, and only the common area is scored.
  if (std::abs(ours.width - ref.width) > 1 || std::abs(ours.height - ref.height) > 1) return false;
  const int w = std::min(ours.width, ref.width), h = std::min(ours.height, ref.height);
  // A pixel matches when some pixel of the other image within radius is close to it.
  auto matched = [&](const Rgb& a, const Rgb& b, int x, int y) {
    const uint8_t* p = a.at(x, y);
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx >= 0 && yy >= 0 && xx < w && yy < h && pixelsClose(p, b.at(xx, yy), levels)) return true;
      }
    return false;
  };
  std::vector<uint8_t> bad((size_t)w * h, 0);
  int64_t inked = 0, mismatched = 0, sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t *o = ours.at(x, y), *r = ref.at(x, y);
      if (!carriesInk(o) && !carriesInk(r)) continue;
      ++inked;
      for (int c = 0; c < 3; ++c) sum += std::abs(o[c] - r[c]);
      // A pixel mismatches unless each image has a close pixel within the radius of the other's
      // pixel there, so ink missing from either side counts.
      if (!matched(ours, ref, x, y) || !matched(ref, ours, x, y)) {
        ++mismatched;
        bad[(size_t)y * w + x] = 1;
      }
    }
  }
  result->inked = inked;
  result->mismatchedShare = inked ? double(mismatched) / inked : 0;
  // The mean is taken over the same positions and channels, without the neighbour allowance: two
  // inked pixels whose channel differences sum to 6 and 0 give 6 / 6 = 1 level.
  result->meanDifference = inked ? sum / (double(inked) * 3) : 0;
  result->worstCluster = largestGroup(&bad, w, h);
  return true;
}

bool within(const Comparison& c, const Tolerance& t) {
  // Share and group size may equal their limits, while the mean must stay strictly below its
  // limit.
  return c.mismatchedShare <= t.mismatched && c.meanDifference < t.mean && c.worstCluster <= t.cluster;
}

bool shiftOneGlyph(const Rgb& ref, Rgb* out, int levels) {
  const int w = ref.width, h = ref.height;
  // The paper is the commonest colour (white, or the fill of a page covered by it).
  std::map<uint32_t, int64_t> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = ref.at(x, y);
      ++counts[(uint32_t(p[0]) << 16) | (p[1] << 8) | p[2]];
    }
  if (counts.empty()) return false;
  uint32_t paper = 0xffffff;
  int64_t most = -1;
  for (const auto& e : counts)
    if (e.second > most) most = e.second, paper = e.first;
  const uint8_t bg[3] = {uint8_t(paper >> 16), uint8_t(paper >> 8), uint8_t(paper)};
  std::vector<uint8_t> ink((size_t)w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ink[(size_t)y * w + x] = !pixelsClose(ref.at(x, y), bg, levels);
  // The largest piece of ink that fits in a glyph's box, else the largest.
  const int side = std::max(8, std::min(w, h) / 5);
  std::vector<int> label((size_t)w * h, -1);
  int best = -1, bestFit = -1;
  int64_t bestSize = 0, bestFitSize = 0;
  std::vector<size_t> stack;
  int n = 0;
  for (size_t start = 0; start < ink.size(); ++start) {
    if (!ink[start] || label[start] >= 0) continue;
    int64_t size = 0;
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    stack.assign(1, start);
    label[start] = n;
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      ++size;
      const int x = int(i % w), y = int(i / w);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          const size_t j = (size_t)yy * w + xx;
          if (ink[j] && label[j] < 0) label[j] = n, stack.push_back(j);
        }
    }
    if (size > bestSize) bestSize = size, best = n;
    if (x1 - x0 < side && y1 - y0 < side && size > bestFitSize) bestFitSize = size, bestFit = n;
    ++n;
  }
  if (best < 0) return false;
  // A glyph-sized piece too small to matter (a dot beside large shapes) gives way to the largest.
  const int chosen = bestFit >= 0 && bestFitSize >= 24 ? bestFit : best;
  // The piece with its anti-aliased rim (one pixel around it).
  std::vector<uint8_t> piece((size_t)w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (label[(size_t)y * w + x] != chosen) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < w && yy < h) piece[(size_t)yy * w + xx] = 1;
        }
    }
  *out = ref;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (piece[(size_t)y * w + x]) std::copy(bg, bg + 3, out->at(x, y));
  // The copy reads from the unmodified reference, so the erased area does not disturb it. Piece
  // pixels in the last three columns are erased but not redrawn.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x + 3 < w; ++x)
      if (piece[(size_t)y * w + x]) std::copy(ref.at(x, y), ref.at(x, y) + 3, out->at(x + 3, y));
  return true;
}

namespace {

// Output longer than the buffer is cut short by snprintf.
std::string figures(const Comparison& c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "mismatched %.4f of %lld inked, mean %.2f, worst group %lld", c.mismatchedShare,
                (long long)c.inked, c.meanDifference, (long long)c.worstCluster);
  return buf;
}

}  // namespace

Tolerance limitsFor(const std::vector<CaseLimits>& table, const std::string& name, int levels, int radius) {
  Tolerance t;
  t.levels = levels;
  t.radius = radius;
  // These defaults can never be met (share at most -1, mean below 0), so a case missing from the
  // table always reports falling outside the tolerance.
  t.mismatched = -1, t.mean = 0, t.cluster = -1;
  for (const CaseLimits& row : table)
    if (name == row.name) {
      t.mismatched = row.mismatched, t.mean = row.mean, t.cluster = row.cluster;
      if (row.knownDifference) t.knownDifference = row.knownDifference;
      // A zero level or radius in the row keeps the caller's value.
      if (row.levels > 0) t.levels = row.levels;
      if (row.radius > 0) t.radius = row.radius;
    }
  return t;
}

std::string matchReference(const Rgb& ours, const Rgb& ref, const Tolerance& t, const std::string& label) {
  Comparison c, blankC, shiftedC;
  if (!compare(ours, ref, &c, t.levels, t.radius))
    return label + ": sizes differ, " + std::to_string(ours.width) + "x" + std::to_string(ours.height) +
           " against " + std::to_string(ref.width) + "x" + std::to_string(ref.height);
  Rgb blank = ref, shifted;
  std::fill(blank.px.begin(), blank.px.end(), 255);
  // The blank page has no ink, so only the reference's inked pixels are counted and all of them
  // differ unless they lie close to white.
  compare(blank, ref, &blankC, t.levels, t.radius);
  const bool haveShift = shiftOneGlyph(ref, &shifted, t.levels);
  if (haveShift) compare(shifted, ref, &shiftedC, t.levels, t.radius);
  std::printf("%s: %s; blank: %s; shifted glyph: %s%s%s\n", label.c_str(), figures(c).c_str(),
              figures(blankC).c_str(), haveShift ? figures(shiftedC).c_str() : "no ink",
              t.knownDifference.empty() ? "" : "; known difference: ", t.knownDifference.c_str());
  std::string failed;
  if (!within(c, t)) failed += label + ": outside the tolerance (" + figures(c) + ")\n";
  if (within(blankC, t)) failed += label + ": a blank page passes (" + figures(blankC) + ")\n";
  if (!haveShift) failed += label + ": the reference has no ink\n";
  else if (t.knownDifference.empty() && within(shiftedC, t)) failed += label + ": a glyph shifted by three pixels passes (" + figures(shiftedC) + ")\n";
  // Empty means the case passed; otherwise one line per failed check.
  return failed;
}

std::string matchScene(const std::string& dir, const std::string& name, int dpi, const std::vector<CaseLimits>& limits,
                       int levels, int radius) {
  // The label, e.g. "axial 72", is both the key into the limits table and the prefix of every
  // message. The reference is read from name-dpi.png, e.g. axial-72.png.
  const std::string label = name + " " + std::to_string(dpi);
  Rgb ours, ref;
  if (!renderPage(dir + name + ".pdf", dpi, &ours)) return label + ": the page did not render";
  if (!readPng(dir + name + "-" + std::to_string(dpi) + ".png", &ref)) return label + ": no reference image";
  return matchReference(ours, ref, limitsFor(limits, label, levels, radius), label);
}

}  // namespace imagetest
