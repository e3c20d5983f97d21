// Type 2 charstrings to Type 1 charstrings.
#include <cmath>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiType1C.h"

namespace {

// Turns one Type 2 charstring, together with every subroutine it calls, into an encrypted Type 1
// charstring appended to a GString. convertCharString reads tokens through readOperand into the
// shared operand stack ops_. It writes each operator's Type 1 equivalent through encodeNumber and
// op1, and recurses into local or global subroutines with the stack left intact. Per-glyph state
// (hint count, whether the width is still due, an open path, budgets, seac) lives in members that
// the top-level call resets. fontOps_ keeps counting across glyphs until convertGlyphs resets it.
constexpr int kMaxSubrDepth = 10;

// Type 1 operator codes written below.
constexpr int kHstem = 1, kVstem = 3, kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7, kRrcurveto = 8,
              kClosepath = 9, kHsbw = 13, kEndchar = 14, kRmoveto = 21, kHmoveto = 22, kVhcurveto = 30,
              kHvcurveto = 31;

// Appends a one-byte Type 1 operator; every code passed here is below 32, so it cannot be read as
// a number.
void op1(GString* buf, int op) { buf->appendChar(static_cast<char>(op)); }

// The bias added to a callsubr operand to get the subroutine index, chosen by the count of local
// subroutines: with 100 subroutines the operand -107 selects subroutine 0.
int subrBias(int count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

}  // namespace

void FoFiType1C::encodeNumber(double x, bool isReal, GString* buf) {
  if (isReal) {
    if (x >= -32768 && x < 32768) {
      int32_t y = static_cast<int32_t>(x * 256.0);
      buf->appendChar(static_cast<char>(255));
      for (int sh = 24; sh >= 0; sh -= 8) buf->appendChar(static_cast<char>((static_cast<uint32_t>(y) >> sh) & 0xff));
      const char div[] = {static_cast<char>(255), 0, 0, 1, 0, 12, 12};
      buf->appendBytes(div, 7);
    }
    return;
  }
  // Integers beyond 32 bits cannot be written; clamp instead of an undefined cast.
  double c = x > 2147483647.0 ? 2147483647.0 : x < -2147483647.0 ? -2147483647.0 : (x != x ? 0 : x);
  int32_t y = static_cast<int32_t>(c);
  // One byte (y + 139) for -107..107, two bytes for 108..1131 and -1131..-108, else 255 and four
  // big-endian bytes. For example, 500 gives 392 after subtracting 108 and is written as 248 and
  // 136; -500 is written as 252 and 136.
  if (y >= -107 && y <= 107) {
    buf->appendChar(static_cast<char>(y + 139));
  } else if (y > 107 && y <= 1131) {
    y -= 108;
    buf->appendChar(static_cast<char>((y >> 8) + 247));
    buf->appendChar(static_cast<char>(y & 0xff));
  } else if (y < -107 && y >= -1131) {
    y = -y - 108;
    buf->appendChar(static_cast<char>((y >> 8) + 251));
    buf->appendChar(static_cast<char>(y & 0xff));
  } else {
    buf->appendChar(static_cast<char>(255));
    for (int sh = 24; sh >= 0; sh -= 8) buf->appendChar(static_cast<char>((static_cast<uint32_t>(y) >> sh) & 0xff));
  }
}

// Shifts the operands above i down by one; used to drop a width operand so that the remaining
// operands start at 0.
void FoFiType1C::removeOperand(int i) {
  for (int k = i; k + 1 < nOps_; ++k) ops_[k] = ops_[k + 1];
  --nOps_;
}

// Writes the glyph's hsbw with side bearing 0. The width is nominalWidthX plus the first operand
// when the charstring gave one (nominal 500 and operand -20 give 480), else defaultWidthX; it is
// written as a real when either part is real.
void FoFiType1C::writeGlyphWidth(bool haveWidth, GString* buf, const CffPrivateDict& pDict) {
  double w;
  bool real;
  if (haveWidth && nOps_ > 0) {
    w = pDict.nominalWidthX + ops_[0].value;
    real = pDict.nominalWidthXIsReal || ops_[0].isReal;
    removeOperand(0);
  } else {
    w = pDict.defaultWidthX;
    real = pDict.defaultWidthXIsReal;
  }
  encodeNumber(0, false, buf);
  encodeNumber(w, real, buf);
  op1(buf, kHsbw);
}

void FoFiType1C::convertCharString(int pos, int length, GString* buf, const CffIndex& subrIdx,
                                   const CffPrivateDict& pDict, bool top, int depth) {
  // Where this call's output begins; for the top-level call it is also where the bytes encrypted
  // at the end begin.
  const int start = buf->length();
  if (top) {
    // Each top-level glyph starts with these four bytes; they count toward kMaxCharStringBytes and
    // are encrypted with the rest.
    const char lenIV[] = {0x49, 0x3a, static_cast<char>(0x93), static_cast<char>(0x86)};
    buf->appendBytes(lenIV, 4);
    nOps_ = 0;
    nHints_ = 0;
    firstOp_ = true;
    openPath_ = false;
    glyphStart_ = start;
    widthEnd_ = -1;
    glyphOps_ = 0;
    glyphOver_ = false;
    seac_ = false;
  }
  // Example: a font of 10000 bytes may read 16 * 10000 + 4194304 = 4354304 tokens over all its
  // glyphs.
  const int64_t fontOpsRoom = kFontOpsPerByte * len_ + kFontOpsBase;
  auto num = [&](int k) { encodeNumber(ops_[k].value, ops_[k].isReal, buf); };
  auto val = [&](double v, bool real) { encodeNumber(v, real, buf); };
  // The first stack-clearing operator may carry the width as an extra leading operand, and present
  // says whether this one does. The width is written once, and widthEnd_ records where the outline
  // starts so that an over-budget glyph can be cut back to its width.
  auto widthRule = [&](bool present) {
    if (firstOp_) {
      writeGlyphWidth(present, buf, pDict);
      firstOp_ = false;
      widthEnd_ = buf->length();
    }
  };
  // Type 1 subpaths are closed explicitly, so an open one is closed before each new moveto and at
  // endchar.
  auto closeIfOpen = [&]() {
    if (openPath_) {
      op1(buf, kClosepath);
      openPath_ = false;
    }
  };

  bool ok = true;
  int end = pos + length;
  while (pos < end && !glyphOver_) {
    // Every token counts, subroutine calls and returns too: the work of a
    // glyph and of the font stays within their budgets.
    if (++glyphOps_ > kMaxGlyphOps) {
      glyphOver_ = true;
      break;
    }
    if (++fontOps_ > fontOpsRoom) {
      glyphOver_ = fontOver_ = true;
      break;
    }
    pos = readOperand(pos, true, &ok);
    if (!ok) break;
    // Numbers stay on the stack until an operator arrives; the operator token itself is popped and
    // its code read.
    if (nOps_ == 0 || ops_[nOps_ - 1].isNumber) continue;
    int op = static_cast<int>(ops_[--nOps_].value);
    int n = nOps_;
    // Most operators clear the stack; subroutine calls and returns keep it, so operands flow
    // across them.
    bool clear = true;
    switch (op) {
      case 1:   // hstem
      case 3: {  // vstem
        // An odd operand count means a width comes first; n is reread because widthRule may have
        // removed it.
        widthRule(n & 1);
        n = nOps_;
        double p = 0;
        bool anyReal = false;
        // Type 2 stems are edge pairs relative to the previous stem's top, while Type 1 wants
        // absolute positions with positive widths. Pairs (10,20) and (5,30) become stems 10 20 and
        // 35 30. A negative width b is written as position s + b with width -b.
        for (int k = 0; k + 1 < n; k += 2) {
          double a = ops_[k].value, b = ops_[k + 1].value;
          anyReal = anyReal || ops_[k].isReal;
          double s = p + a;
          if (b >= 0) {
            val(s, anyReal);
            val(b, ops_[k + 1].isReal);
          } else {
            val(s + b, anyReal || ops_[k + 1].isReal);
            val(-b, ops_[k + 1].isReal);
          }
          anyReal = anyReal || ops_[k + 1].isReal;
          op1(buf, op == 1 ? kHstem : kVstem);
          p = s + b;
        }
        nHints_ += n / 2;
        break;
      }
      case 18:  // hstemhm
      case 23:  // vstemhm
        // These hints are only counted, so that hintmask knows how many mask bytes follow; no Type
        // 1 hint is written for them.
        widthRule(n & 1);
        nHints_ += nOps_ / 2;
        break;
      case 19:  // hintmask
      case 20:  // cntrmask
        // Operands before a mask are further stem pairs and are counted too. The mask bytes that
        // follow, one bit per hint, are then skipped: 9 hints take 2 bytes.
        widthRule(n & 1);
        if (nOps_ > 0) nHints_ += nOps_ / 2;
        pos += (nHints_ + 7) >> 3;
        break;
      case 21:  // rmoveto
        // rmoveto with 3 operands carries a width, as do hmoveto and vmoveto with 2.
        widthRule(n == 3);
        closeIfOpen();
        if (nOps_ >= 2) {
          num(0);
          num(1);
          op1(buf, kRmoveto);
        }
        break;
      case 22:  // hmoveto
      case 4:   // vmoveto
        widthRule(n == 2);
        closeIfOpen();
        if (nOps_ >= 1) {
          num(0);
          op1(buf, op == 22 ? kHmoveto : kVmoveto);
        }
        break;
      case 5:  // rlineto
        for (int k = 0; k + 1 < n; k += 2) {
          num(k);
          num(k + 1);
          op1(buf, kRlineto);
        }
        openPath_ = true;
        break;
      case 6:  // hlineto
      case 7:  // vlineto
        for (int k = 0; k < n; ++k) {
          num(k);
          // Line directions alternate: even-indexed operands go in the operator's own direction,
          // odd-indexed ones in the other.
          op1(buf, ((k & 1) == 0) == (op == 6) ? kHlineto : kVlineto);
        }
        openPath_ = true;
        break;
      case 8:  // rrcurveto
        for (int k = 0; k + 5 < n; k += 6) {
          for (int j = 0; j < 6; ++j) num(k + j);
          op1(buf, kRrcurveto);
        }
        openPath_ = true;
        break;
      case 24:  // rcurveline
        // Curves of 6 operands each and then a final line of 2, so only counts of the form 6k+2
        // are converted; any other count writes nothing.
        if (n >= 8 && (n - 2) % 6 == 0) {
          int k = 0;
          for (; k < n - 2; k += 6) {
            for (int j = 0; j < 6; ++j) num(k + j);
            op1(buf, kRrcurveto);
          }
          num(k);
          num(k + 1);
          op1(buf, kRlineto);
        }
        openPath_ = true;
        break;
      case 25:  // rlinecurve
        // Lines of 2 operands each, then one curve of 6.
        if (n >= 8 && (n - 6) % 2 == 0) {
          int k = 0;
          for (; k < n - 6; k += 2) {
            num(k);
            num(k + 1);
            op1(buf, kRlineto);
          }
          for (int j = 0; j < 6; ++j) num(k + j);
          op1(buf, kRrcurveto);
        }
        openPath_ = true;
        break;
      case 26:  // vvcurveto
        // An odd count carries an extra leading dx1 for the first curve. Every curve otherwise
        // starts and ends vertically, so 0 is written for the missing dx values.
        if (n >= 4 && (n % 4 == 0 || n % 4 == 1)) {
          int k = 0;
          if (n & 1) {
            num(0), num(1), num(2), num(3), val(0, false), num(4);
            op1(buf, kRrcurveto);
            k = 5;
          }
          for (; k + 3 < n; k += 4) {
            val(0, false), num(k), num(k + 1), num(k + 2), val(0, false), num(k + 3);
            op1(buf, kRrcurveto);
          }
        }
        openPath_ = true;
        break;
      case 27:  // hhcurveto
        // The same for horizontal curves; an odd count's extra leading dy1 goes into the
        // rrcurveto's second place.
        if (n >= 4 && (n % 4 == 0 || n % 4 == 1)) {
          int k = 0;
          if (n & 1) {
            num(1), num(0), num(2), num(3), num(4), val(0, false);
            op1(buf, kRrcurveto);
            k = 5;
          }
          for (; k + 3 < n; k += 4) {
            num(k), val(0, false), num(k + 1), num(k + 2), num(k + 3), val(0, false);
            op1(buf, kRrcurveto);
          }
        }
        openPath_ = true;
        break;
      case 30:  // vhcurveto
      case 31:  // hvcurveto
        if (n >= 4 && (n % 4 == 0 || n % 4 == 1)) {
          int k = 0;
          // Curves of 4 operands alternate between starting vertically and horizontally, and each
          // maps onto the Type 1 operator of the same kind. A final curve with a fifth operand
          // (its end offset along the other axis) is written as an rrcurveto instead.
          for (; k < n && n != k + 5; k += 4) {
            for (int j = 0; j < 4; ++j) num(k + j);
            bool eighth = k % 8 == 0;
            op1(buf, op == 30 ? (eighth ? kVhcurveto : kHvcurveto) : (eighth ? kHvcurveto : kVhcurveto));
          }
          if (n == k + 5) {
            bool vertical = (op == 30) == (k % 8 == 0);
            if (vertical) {
              val(0, false), num(k), num(k + 1), num(k + 2), num(k + 3), num(k + 4);
            } else {
              num(k), val(0, false), num(k + 1), num(k + 2), num(k + 4), num(k + 3);
            }
            op1(buf, kRrcurveto);
          }
        }
        openPath_ = true;
        break;
      case 0x0c22:  // hflex
        if (n >= 7) {
          // hflex is written as two plain curves, the second returning to the starting height.
          num(0), val(0, false), num(1), num(2), num(3), val(0, false);
          op1(buf, kRrcurveto);
          num(4), val(0, false), num(5), val(-ops_[2].value, ops_[2].isReal), num(6), val(0, false);
          op1(buf, kRrcurveto);
        }
        openPath_ = true;
        break;
      case 0x0c23:  // flex
        if (n >= 12) {
          // flex is written as its two curves; the thirteenth operand is not used.
          for (int j = 0; j < 6; ++j) num(j);
          op1(buf, kRrcurveto);
          for (int j = 6; j < 12; ++j) num(j);
          op1(buf, kRrcurveto);
        }
        openPath_ = true;
        break;
      case 0x0c24:  // hflex1
        if (n >= 9) {
          num(0), num(1), num(2), num(3), num(4), val(0, false);
          op1(buf, kRrcurveto);
          num(5), val(0, false), num(6), num(7), num(8);
          // The last point's dy makes the curves end at the starting height: minus the sum of dy1,
          // dy2 and dy5.
          val(-(ops_[1].value + ops_[3].value + ops_[7].value), ops_[1].isReal || ops_[3].isReal || ops_[7].isReal);
          op1(buf, kRrcurveto);
        }
        openPath_ = true;
        break;
      case 0x0c25:  // flex1
        if (n >= 11) {
          for (int j = 0; j < 6; ++j) num(j);
          op1(buf, kRrcurveto);
          for (int j = 6; j < 10; ++j) num(j);
          double dx = 0, dy = 0;
          bool rx = false, ry = false;
          for (int j = 0; j < 10; j += 2) {
            dx += ops_[j].value;
            rx = rx || ops_[j].isReal;
            dy += ops_[j + 1].value;
            ry = ry || ops_[j + 1].isReal;
          }
          // The last point moves along the axis with the greater total travel and returns to the
          // start on the other. For example, sums of dx 100 and dy 5 give operand 10 as dx and -5
          // as dy.
          if (std::fabs(dy) < std::fabs(dx)) {
            num(10);
            val(-dy, ry);
          } else {
            val(-dx, rx);
            num(10);
          }
          op1(buf, kRrcurveto);
        }
        openPath_ = true;
        break;
      case 14:  // endchar
        widthRule(n == 1 || n == 5);
        closeIfOpen();
        // Four operands left after the width make an accented glyph: a Type 1 seac (escape 12 6)
        // with side bearing 0, the two offsets, and the base and accent codes. The codes are kept
        // for convertGlyphs; in its second pass dropSeac_ makes such a glyph draw nothing.
        if (nOps_ == 4) {
          if (dropSeac_) {
            glyphOver_ = true;
            break;
          }
          seac_ = true;
          seacCodes_[0] = operandInt(2);
          seacCodes_[1] = operandInt(3);
          val(0, false), num(0), num(1), num(2), num(3);
          buf->appendChar(12);
          buf->appendChar(6);
        } else if (nOps_ == 0) {
          op1(buf, kEndchar);
        }
        break;
      case 10:  // callsubr
      case 29: {  // callgsubr
        clear = false;
        if (n < 1) break;
        // The index is the operand plus the bias. An index outside the INDEX, or a call beyond the
        // depth limit, is skipped after consuming its operand.
        const CffIndex& idx = op == 10 ? subrIdx : gsubrIdx_;
        int bias = op == 10 ? subrBias(idx.count) : gsubrBias_;
        double k = ops_[n - 1].value + bias;
        --nOps_;
        // Calls nest at most 10 deep: a subroutine that calls itself ends.
        if (depth >= kMaxSubrDepth || !(k >= 0 && k < idx.count)) break;
        CffIndexEntry e;
        bool eok = true;
        if (indexEntry(idx, static_cast<int>(k), &e, &eok))
          convertCharString(e.pos, e.length, buf, subrIdx, pDict, false, depth + 1);
        break;
      }
      case 11:  // return
        // The subroutine's loop ends where its data ends; the stack is left for the caller.
        clear = false;
        break;
      case 15:
        widthRule(n >= 1);
        break;
      default:
        break;
    }
    if (clear) nOps_ = 0;
    // Checked after every operator, so the output can be cut back before the glyph grows further.
    if (buf->length() - glyphStart_ > kMaxCharStringBytes) glyphOver_ = true;
  }

  if (top) {
    // When a width was written, the output is cut back to it. Otherwise everything after the four
    // leading bytes is replaced by the default width. Either way endchar follows.
    if (glyphOver_) {
      // Drawn as nothing, with the width it was given.
      if (widthEnd_ >= 0) {
        buf->deleteRange(widthEnd_, buf->length() - widthEnd_);
      } else {
        buf->deleteRange(start + 4, buf->length() - start - 4);
        nOps_ = 0;
        writeGlyphWidth(false, buf, pDict);
      }
      op1(buf, kEndchar);
    }
    // Type 1 charstring encryption with key 4330 over the whole glyph, leading bytes included.
    uint16_t r = 4330;
    char* p = buf->data();
    for (int i = start; i < buf->length(); ++i) {
      uint8_t c = static_cast<uint8_t>(p[i]) ^ (r >> 8);
      r = static_cast<uint16_t>((c + static_cast<uint32_t>(r)) * 52845u + 22719u);
      p[i] = static_cast<char>(c);
    }
  }
}
