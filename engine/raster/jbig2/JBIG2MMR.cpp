#include "engine/raster/jbig2/JBIG2MMR.h"

#include <array>
#include <memory>
#include <vector>

#include "engine/core/stream/FaxCodes.h"
#include "engine/raster/jbig2/JBIG2Bitmap.h"

namespace {

using namespace faxcodes;

// This reader's mode numbers (0 pass, 1 horizontal, 2 vertical 0, then
// right and left 1, 2 and 3 in turn) by the fax table's mode values.
constexpr int kMmrMode[] = {
    0,  // modePass
    1,  // modeHoriz
    2,  // modeV0
    3,  // modeVR1
    5,  // modeVR2
    7,  // modeVR3
    4,  // modeVL1
    6,  // modeVL2
    8,  // modeVL3
};
static_assert(sizeof(kMmrMode) / sizeof(kMmrMode[0]) == modeVL3 + 1, "one entry per fax mode");

}  // namespace

int JBIG2MMRReader::twoDimCode() {
  const FaxEntry& e = modeTable[look(7)];
  if (e.len == 0) return -1;
  drop(e.len);
  return kMmrMode[e.value];
}

int JBIG2MMRReader::whiteRunCode() {
  const FaxEntry& e = whiteTable[look(12)];
  if (e.len == 0) {
    drop(1);
    return 1;
  }
  drop(e.len);
  return e.value;
}

int JBIG2MMRReader::blackRunCode() {
  const FaxEntry& e = blackTable[look(13)];
  if (e.len == 0) {
    drop(1);
    return 1;
  }
  drop(e.len);
  return e.value;
}

uint32_t JBIG2MMRReader::peek24() { return look(24); }

namespace {

// A run: make-up codes add up until a terminating code; kept within w + 1.
int readRun(JBIG2MMRReader& r, bool black, int w) {
  int64_t run = 0;
  for (;;) {
    int c = black ? r.blackRunCode() : r.whiteRunCode();
    run += c;
    if (run > int64_t(w)) run = int64_t(w) + 1;
    if (c < 64) return int(run);
  }
}

}  // namespace

JBIG2Bitmap* jbig2DecodeMMR(JBIG2MMRReader& r, int w, int h, int64_t dataLen, JBIG2Budget* budget) {
  std::unique_ptr<JBIG2Bitmap> bmp(new JBIG2Bitmap(0, w, h, budget));
  if (budget) budget->spend(int64_t(w) * h);
  if (w > 0x7FFFFFFD) throw JBIG2Abandon();
  // Changing elements: coding line (at most w + 1 used) and reference line
  // (ends with two entries of w). Every index below is checked against these
  // sizes, so runs of zero length cannot push past the row.
  std::vector<int> coding(size_t(w) + 2, w), ref(size_t(w) + 3, w);
  int nCoding = 0;  // elements of the previous coding line
  for (int y = 0; y < h; ++y) {
    // Reference: the previous row's elements up to the first >= w, then w, w.
    int nRef = 0;
    for (int i = 0; i < nCoding && coding[i] < w; ++i) ref[nRef++] = coding[i];
    ref[nRef] = w;
    ref[nRef + 1] = w;
    int n = 0;  // elements of this row
    int a0 = 0;
    int color = 0;  // 0 white, 1 black: colour of the run starting at a0
    int refPos = 0;        // first reference element right of a0
    bool started = false;  // a0 is the imaginary -1 before the first code
    int lastA0 = 0;
    auto addChange = [&](int x) {
      if (x < 0) x = 0;
      if (x > w) x = w;
      // Left moves back over elements they pass instead of making runs of
      // negative length.
      while (n > 0 && coding[n - 1] > x) --n;
      if (n < w + 1) coding[n++] = x;
    };
    while (a0 < w) {
      // A left move can put a0 back a little: step the reference back too.
      if (a0 < lastA0)
        while (refPos > 0 && ref[refPos - 1] > a0) --refPos;
      lastA0 = a0;
      if (started)
        while (refPos < nRef && ref[refPos] <= a0) ++refPos;
      // b1 has the colour opposite to a0's: its index parity equals color.
      int b1i = refPos + (((refPos & 1) != color) ? 1 : 0);
      int b1 = b1i < nRef + 2 ? ref[b1i] : w;
      int b2 = b1i + 1 < nRef + 2 ? ref[b1i + 1] : w;
      int code = r.twoDimCode();
      switch (code) {
        case 0:  // pass
          a0 = b2;
          started = true;
          break;
        case 1: {  // horizontal
          int r1 = readRun(r, color == 1, w);
          int r2 = readRun(r, color == 0, w);
          int start = started ? a0 : 0;
          int64_t e1 = int64_t(start) + r1;
          if (e1 > w) e1 = w;
          int64_t e2 = e1 + r2;
          if (e2 > w) e2 = w;
          addChange(int(e1));
          addChange(int(e2));
          a0 = int(e2);
          started = true;
          break;
        }
        case 2: case 3: case 4: case 5: case 6: case 7: case 8: {
          static const int delta[9] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
          int x = b1 + delta[code];
          if (x > w) x = w;
          if (x < 0) x = 0;
          addChange(x);
          a0 = x;
          started = true;
          color ^= 1;
          break;
        }
        default:
          // Unknown code or end of block: the rest of the row is white.
          if (color == 1) addChange(started ? a0 : 0);
          a0 = w;
          color = 0;
          break;
      }
      // Parity of the run at a0 follows the number of elements so far.
      color = n & 1;
    }
    // Draw black runs: from element 2k to 2k+1.
    uint8_t* row = bmp->row(y);
    for (int i = 0; i + 1 <= n; i += 2) {
      int x0 = coding[i];
      int x1 = i + 1 < n ? coding[i + 1] : w;
      for (int x = x0; x < x1 && x < w; ++x) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    // Keep an element of w so the reference copy stops there.
    nCoding = n;
  }
  if (dataLen >= 0)
    r.skipToLength(size_t(dataLen));
  else
    r.peek24();
  return bmp.release();
}
