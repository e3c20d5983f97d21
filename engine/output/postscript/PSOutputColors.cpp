// PostScript output: colour lines by level code, colour spaces as
// PostScript colour-space arrays, and functions as procedures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/graphics/Function.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/output/postscript/PSOutputDev.h"

namespace {

// The operators of the calculator language; anything else in a function's
// text is not copied into the output.
const char* const calculatorOps[] = {
    "abs",  "add",   "atan",  "ceiling", "cos",      "cvi", "cvr",  "div",  "exp",   "floor",
    "idiv", "ln",    "log",   "mod",     "mul",      "neg", "round", "sin", "sqrt",  "sub",
    "truncate", "and", "bitshift", "eq", "false", "ge",  "gt",   "le",   "lt",    "ne",
    "not",  "or",    "true",  "xor",     "if",       "ifelse", "copy", "dup", "exch", "index",
    "pop",  "roll",  nullptr};

// A token of the calculator text as written (calculatorTokens): numbers
// start with a digit or a sign, operators with a letter.
bool isNumberToken(const std::string& t) { return !t.empty() && ((t[0] >= '0' && t[0] <= '9') || t[0] == '-'); }

// A real of the program as the raster side computes with it, written so an
// interpreter reads it as a real: in the single-precision range (a literal
// beyond it stopped the job with limitcheck while it was being read, before
// any guard ran), in the fewest digits that give the value back.
std::string calculatorReal(double v) {
  constexpr double largest = 1e38, smallest = 1e-37;
  if (std::isnan(v)) v = 0;
  if (std::fabs(v) > largest) v = v < 0 ? -largest : largest;
  if (v != 0 && std::fabs(v) < smallest) v = v < 0 ? -smallest : smallest;
  char t[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(t, sizeof t, "%.*g", digits, v);
    if (std::strtod(t, nullptr) == v) break;
  }
  std::string out;
  bool real = false;
  for (const char* p = t; *p; ++p) {
    out += *p;
    if (*p == '.') real = true;
    if (*p != 'e') continue;
    real = true;
    // "1e+38" as "1e38", "1e-05" as "1e-5".
    if (p[1] == '-') out += *++p;
    else if (p[1] == '+') ++p;
    while (p[1] == '0' && p[2]) ++p;
  }
  if (!real) out += ".0";
  return out;
}

// The operators whose PostScript forms raise an error where the raster
// side goes on: integer operators on reals (writers emit "2.0 2 mod", and
// floor and round give reals) and division by zero. Each is written out as
// the raster side evaluates it: a whole real within 32 bits counts as its
// integer; an operand that is not one is taken as 0 and left on the stack;
// a zero divisor gives 0; and, or and xor of operands that are not both
// whole numbers are logical, a non-boolean counting as false and staying.
// "W" leaves the top and whether it is a whole number; "P2" turns the top
// two into the two integers the raster side pops.
const char* const wholeTest =
    "dup type /integertype eq { true } { dup type /realtype eq { dup dup -2147483648 ge exch 2147483647 le and "
    "{ dup dup cvi eq } { false } ifelse } { false } ifelse } ifelse";

std::string replaceWhole(std::string text) {
  const std::string two = "W { cvi exch W { cvi exch } { 0 3 -1 roll } ifelse } { 0 0 } ifelse";
  for (size_t at; (at = text.find("P2")) != std::string::npos;) text.replace(at, 2, two);
  for (size_t at; (at = text.find('W')) != std::string::npos;) text.replace(at, 1, wholeTest);
  return text;
}

std::string calculatorForm(const std::string& op) {
  if (op == "idiv" || op == "mod")
    return replaceWhole("P2 dup 0 eq { pop pop 0 } { 1 index -2147483648 eq 1 index -1 eq and { pop pop 0 } { " + op +
                        " } ifelse } ifelse");
  // The raster side shifts 32 bits as unsigned and reads the result back
  // signed; an interpreter's integers may be wider (gs's are 64 bits), so
  // the shift is written out on 32 bits: to the left, the bits below the
  // one that becomes the sign, shifted, less 2^31 when that bit is set; to
  // the right, a negative value's low 31 bits shifted, with the sign bit
  // moved to where it lands.
  if (op == "bitshift")
    return replaceWhole(
        "P2 dup abs 32 ge { pop pop 0 } { dup 0 gt { exch 1 index 31 exch sub 1 exch bitshift 2 copy and 0 ne "
        "3 1 roll 1 sub and 3 -1 roll bitshift exch { 2147483647 sub 1 sub } if } { dup 0 lt { neg exch dup 0 lt "
        "{ 2147483647 and 1 index neg bitshift 1 31 3 index sub bitshift or exch pop } { exch neg bitshift } "
        "ifelse } { pop } ifelse } ifelse } ifelse");
  if (op == "and" || op == "or" || op == "xor") {
    const std::string logical =
        "dup type /booleantype eq { 1 index type /booleantype eq { " + op + " } { false exch " + op +
        " } ifelse } { false } ifelse";
    return replaceWhole("W { exch W { cvi exch cvi " + op + " } { exch " + logical + " } ifelse } { " + logical +
                        " } ifelse");
  }
  if (op == "not") return replaceWhole("W { cvi not } { dup type /booleantype eq { not } { true } ifelse } ifelse");
  if (op == "div") return "dup 0 eq { pop pop 0.0 } { div } ifelse";
  // Halves round away from zero, as on the raster side.
  if (op == "round") return "dup type /realtype eq { dup 0 ge { 0.5 add floor } { 0.5 sub ceiling } ifelse } if";
  return op;
}

// A calculator program checked on the device side before it is written as
// code: the stack never goes below the inputs, never grows past the raster
// side's 100 entries, every operator gets the
// types it needs, and no operator meets a domain error the printer stops on
// (ln, log, sqrt, exp, atan and cvi are not taken: their values are
// sampled instead). copy, index and roll take literal integers in range.
class CalculatorCheck {
public:
  bool run(const std::vector<std::string>& tokens, int nIn, int nOut) {
    toks = tokens;
    if (toks.size() < 2 || toks.front() != "{" || toks.back() != "}") return false;
    std::vector<Val> stack(nIn, Val{kNum, false, 0});
    size_t pos = 1;
    if (!block(pos, stack, 0) || pos != toks.size()) return false;
    return maxDepth + 3 * quirky <= 100;
  }

private:
  enum Kind { kBool, kNum, kUnknown };
  struct Val {
    Kind kind;
    bool literal;  // a literal integer, value in lit
    int lit;
  };
  std::vector<std::string> toks;
  size_t maxDepth = 0;
  int quirky = 0;  // operators whose odd operands leave extra values

  static bool literalInt(const std::string& t, int& v) {
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i >= t.size() || t.size() - i > 6) return false;
    for (size_t k = i; k < t.size(); ++k)
      if (t[k] < '0' || t[k] > '9') return false;
    v = std::atoi(t.c_str());
    return true;
  }

  // Runs tokens from pos up to the block's closing brace (consumed).
  bool block(size_t& pos, std::vector<Val>& st, int nesting) {
    if (nesting > 100) return false;
    while (pos < toks.size()) {
      const std::string& t = toks[pos++];
      if (t == "}") return true;
      if (t == "{") {
        std::vector<Val> a = st, b;
        if (st.empty() || st.back().kind != kBool) return false;
        a.pop_back();
        b = a;
        if (!block(pos, a, nesting + 1) || pos >= toks.size()) return false;
        if (toks[pos] == "if") {
          ++pos;
        } else if (toks[pos] == "{") {
          ++pos;
          if (!block(pos, b, nesting + 1) || pos >= toks.size() || toks[pos] != "ifelse") return false;
          ++pos;
        } else {
          return false;
        }
        // Both ways must leave the same depth; kinds that differ merge.
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
          if (a[i].kind != b[i].kind || a[i].literal != b[i].literal || a[i].lit != b[i].lit)
            a[i] = Val{a[i].kind == b[i].kind ? a[i].kind : kUnknown, false, 0};
        st = a;
        continue;
      }
      if (!op(t, st)) return false;
      maxDepth = std::max(maxDepth, st.size());
    }
    return false;
  }

  bool op(const std::string& t, std::vector<Val>& st) {
    int lit;
    if (literalInt(t, lit)) {
      st.push_back(Val{kNum, true, lit});
      return true;
    }
    if (isNumberToken(t)) {
      st.push_back(Val{kNum, false, 0});
      return true;
    }
    auto need = [&](size_t k) { return st.size() >= k; };
    auto nums = [&](size_t k) {
      if (!need(k)) return false;
      for (size_t i = st.size() - k; i < st.size(); ++i)
        if (st[i].kind != kNum) return false;
      return true;
    };
    auto result = [&](size_t pops, Kind k) {
      st.resize(st.size() - pops);
      st.push_back(Val{k, false, 0});
      return true;
    };
    static const char* const unary[] = {"abs", "neg", "ceiling", "floor", "round", "truncate", "cvr", "sin", "cos",
                                        nullptr};
    for (const char* const* u = unary; *u; ++u)
      if (t == *u) return nums(1) && result(1, kNum);
    if (t == "add" || t == "sub" || t == "mul" || t == "div") return nums(2) && result(2, kNum);
    if (t == "ge" || t == "gt" || t == "le" || t == "lt") return nums(2) && result(2, kBool);
    if (t == "eq" || t == "ne") {
      if (!need(2)) return false;
      const Kind a = st[st.size() - 1].kind, b = st[st.size() - 2].kind;
      return a == b && a != kUnknown && result(2, kBool);
    }
    if (t == "true" || t == "false") {
      st.push_back(Val{kBool, false, 0});
      return true;
    }
    if (t == "idiv" || t == "mod" || t == "bitshift") {
      if (!need(2)) return false;
      ++quirky;
      return result(2, kNum);
    }
    if (t == "and" || t == "or" || t == "xor") {
      if (!need(2)) return false;
      const bool logical = st[st.size() - 1].kind == kBool && st[st.size() - 2].kind == kBool;
      if (!logical) ++quirky;
      return result(2, logical ? kBool : kUnknown);
    }
    if (t == "not") {
      if (!need(1)) return false;
      const bool logical = st.back().kind == kBool;
      if (!logical) ++quirky;
      return result(1, logical ? kBool : kUnknown);
    }
    if (t == "dup") {
      if (!need(1)) return false;
      st.push_back(st.back());
      return true;
    }
    if (t == "exch") {
      if (!need(2)) return false;
      std::swap(st[st.size() - 1], st[st.size() - 2]);
      return true;
    }
    if (t == "pop") {
      if (!need(1)) return false;
      st.pop_back();
      return true;
    }
    if (t == "copy" || t == "index") {
      if (!need(1) || !st.back().literal) return false;
      const int k = st.back().lit;
      st.pop_back();
      if (t == "copy") {
        if (k < 0 || k > (int)st.size()) return false;
        const size_t from = st.size() - k;
        for (int i = 0; i < k; ++i) st.push_back(st[from + i]);
      } else {
        if (k < 0 || k >= (int)st.size()) return false;
        st.push_back(st[st.size() - 1 - k]);
      }
      return true;
    }
    if (t == "roll") {
      if (!need(2) || !st[st.size() - 1].literal || !st[st.size() - 2].literal) return false;
      const int j = st[st.size() - 1].lit, k = st[st.size() - 2].lit;
      st.resize(st.size() - 2);
      if (k < 0 || k > (int)st.size()) return false;
      if (k > 0) {
        const int r = ((j % k) + k) % k;
        std::rotate(st.end() - k, st.end() - r, st.end());
      }
      return true;
    }
    // ln, log, sqrt, exp, atan, cvi, if/ifelse without blocks, anything else.
    return false;
  }
};

// The program's tokens as the raster side reads them, each number written
// as the value it computes with (an integer saturated to 32 bits, a real
// through calculatorReal), so that text from the file can neither reach the
// printer as code nor hold a number the printer cannot read. Empty when a
// token is not a brace, a number or a known operator.
std::vector<std::string> calculatorTokens(const PostScriptFunction* func) {
  std::vector<std::string> out = PostScriptFunction::tokens(func->sourceText());
  for (std::string& t : out) {
    PostScriptFunction::Code e;
    if (PostScriptFunction::numberEntry(t, &e)) {
      t = e.type == PostScriptFunction::cInt ? std::to_string(e.intg) : calculatorReal(e.real);
      continue;
    }
    bool known = t == "{" || t == "}";
    for (const char* const* op = calculatorOps; !known && *op; ++op) known = t == *op;
    if (!known) return {};
  }
  return out;
}

// The tokens as program text, the operators in the forms that behave as
// on the raster side.
std::string calculatorText(const std::vector<std::string>& toks) {
  std::string out;
  for (const std::string& t : toks) {
    out += t == "{" || t == "}" || isNumberToken(t) ? t : calculatorForm(t);
    out += ' ';
  }
  return out;
}

// The words of a procedure, each an entry of the operand stack while the
// printer reads it: a longer program (many operators, or operators whose
// written-out forms are long) is sampled, so that it and the guard around
// it stay well within the 500 entries of a printer's stack.
size_t calculatorWords(const std::string& text) {
  size_t words = 0;
  bool in = false;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space && !in) ++words;
    in = !space;
  }
  return words;
}
constexpr size_t maxCalculatorWords = 300;
// Stitching functions of at most this many pieces test them in turn, each
// piece a named procedure.
constexpr int maxNamedPieces = 8;

}  // namespace

void PSOutputDev::onFillColorSpaceChange(GfxGraphicsState* state) {
  GfxColorSpace* cs = state->getFillColorSpace();
  if ((level != psLevel2 && level != psLevel3) || !cs || cs->kind() == csPattern) return;
  emitColorSpace(cs, true, true, false);
  printText(" cs\n");
}

void PSOutputDev::onStrokeColorSpaceChange(GfxGraphicsState* state) {
  GfxColorSpace* cs = state->getStrokeColorSpace();
  if ((level != psLevel2 && level != psLevel3) || !cs || cs->kind() == csPattern) return;
  emitColorSpace(cs, true, true, false);
  printText(" CS\n");
}

void PSOutputDev::onFillColorChange(GfxGraphicsState* state) {
  emitColorLine(state, true);
  t3Cacheable = false;
}

void PSOutputDev::onStrokeColorChange(GfxGraphicsState* state) {
  emitColorLine(state, false);
  t3Cacheable = false;
}

void PSOutputDev::emitColorLine(GfxGraphicsState* state, bool fill) {
  GfxColorSpace* cs = fill ? state->getFillColorSpace() : state->getStrokeColorSpace();
  const GfxColorValue& color = fill ? state->fillColor : state->strokeColor;
  if (!cs) return;
  switch (level) {
    case psLevel1: {
      if (cs->kind() == csPattern) return;
      GfxGrayValue gray;
      cs->toGray(color, gray);
      printFormatted(fill ? "{0:.4g} g\n" : "{0:.4g} G\n", gfxColorToDouble(gray));
      break;
    }
    case psLevel2:
    case psLevel3: {
      if (cs->kind() == csPattern) return;
      printText("[");
      const int n = cs->componentCount();
      for (int i = 0; i < n; ++i) {
        if (i) printChar(' ');
        printNum(gfxColorToDouble(color.c[i]));
      }
      printText(fill ? "] sc\n" : "] SC\n");
      break;
    }
    default: {
      if (cs->kind() == csPattern) return;
      if (cs->kind() == csSeparation && (level == psLevel2Sep || level == psLevel3Sep)) {
        GfxSeparationColorSpace* sep = static_cast<GfxSeparationColorSpace*>(cs);
        GfxColorValue full;
        full.c[0] = gfxColorOne;
        GfxCMYKValue cmyk;
        sep->toCMYK(full, cmyk);
        printFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} ", gfxColorToDouble(color.c[0]),
                       gfxColorToDouble(cmyk.c), gfxColorToDouble(cmyk.m), gfxColorToDouble(cmyk.y),
                       gfxColorToDouble(cmyk.k));
        const std::string name = psColorantName(sep->name());
        printPsString(name.data(), (int)name.size());
        printText(fill ? " ck\n" : " CK\n");
        noteCustomColor(cs);
      } else {
        GfxCMYKValue cmyk;
        cs->toCMYK(color, cmyk);
        const double c = gfxColorToDouble(cmyk.c), m = gfxColorToDouble(cmyk.m), y = gfxColorToDouble(cmyk.y),
                     k = gfxColorToDouble(cmyk.k);
        printFormatted(fill ? "{0:.4g} {1:.4g} {2:.4g} {3:.4g} k\n" : "{0:.4g} {1:.4g} {2:.4g} {3:.4g} K\n", c, m,
                       y, k);
        noteProcessColors(c, m, y, k);
      }
      break;
    }
  }
}

void PSOutputDev::noteCustomColor(GfxColorSpace* cs) {
  if (!cs || cs->kind() != csSeparation) return;
  GfxSeparationColorSpace* sep = static_cast<GfxSeparationColorSpace*>(cs);
  const std::string name = psColorantName(sep->name());
  for (const CustomColor& c : customColors)
    if (c.name == name) return;
  GfxColorValue full, alt;
  full.c[0] = gfxColorOne;
  sep->toAlternate(full, alt);
  GfxCMYKValue cmyk;
  sep->alternate()->toCMYK(alt, cmyk);
  CustomColor entry{gfxColorToDouble(cmyk.c), gfxColorToDouble(cmyk.m), gfxColorToDouble(cmyk.y),
                    gfxColorToDouble(cmyk.k), name};
  customColors.insert(customColors.begin(), entry);
}

namespace {

// The interpreter refuses a CIE dictionary whose white point is not X, Z
// above 0 and Y 1 or whose black point has a negative value (rangecheck
// in setcolorspace ends the job). The raster device draws CalGray and
// CalRGB as device colours and Lab against the white point scaled to Y 1.
bool cieWhiteOk(double x, double y, double z) { return x > 0 && y == 1 && z > 0; }
double cieBlack(double v) { return v > 0 ? v : 0; }

}  // namespace

void PSOutputDev::emitColorSpace(GfxColorSpace* cs, bool transformProc, bool noteColors, bool mapLab) {
  auto transform = [&]() {
    if (transformProc) printText(" {}");
  };
  auto noteAll = [&]() {
    if (noteColors) processColors |= 15;
  };
  switch (cs->kind()) {
    case csDeviceGray:
      printText("/DeviceGray");
      transform();
      if (noteColors) processColors |= 8;
      break;
    case csCalGray: {
      GfxCalGrayColorSpace* g = static_cast<GfxCalGrayColorSpace*>(cs);
      if (!(g->gamma > 0) || !cieWhiteOk(g->whiteX, g->whiteY, g->whiteZ)) {
        printText("/DeviceGray");
        transform();
        if (noteColors) processColors |= 8;
        break;
      }
      printText("[/CIEBasedA <<\n");
      printFormatted(" /DecodeA {{{0:.4g} exp}} bind\n", g->gamma);
      printFormatted(" /MatrixA [{0:.4g} {1:.4g} {2:.4g}]\n", g->whiteX, g->whiteY, g->whiteZ);
      printFormatted(" /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n", g->whiteX, g->whiteY, g->whiteZ);
      printFormatted(" /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n", cieBlack(g->blackX), cieBlack(g->blackY),
                     cieBlack(g->blackZ));
      printText(">>]");
      transform();
      if (noteColors) processColors |= 8;
      break;
    }
    case csDeviceRGB:
      printText("/DeviceRGB");
      transform();
      noteAll();
      break;
    case csCalRGB: {
      GfxCalRGBColorSpace* c = static_cast<GfxCalRGBColorSpace*>(cs);
      if (!(c->gammaR > 0 && c->gammaG > 0 && c->gammaB > 0) || !cieWhiteOk(c->whiteX, c->whiteY, c->whiteZ)) {
        printText("/DeviceRGB");
        transform();
        noteAll();
        break;
      }
      printText("[/CIEBasedABC <<\n");
      printFormatted(" /DecodeABC [{{{0:.4g} exp}} bind {{{1:.4g} exp}} bind {{{2:.4g} exp}} bind]\n", c->gammaR,
                     c->gammaG, c->gammaB);
      printFormatted(" /MatrixABC [{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} {6:.4g} {7:.4g} {8:.4g}]\n",
                     c->mat[0], c->mat[1], c->mat[2], c->mat[3], c->mat[4], c->mat[5], c->mat[6], c->mat[7],
                     c->mat[8]);
      printFormatted(" /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n", c->whiteX, c->whiteY, c->whiteZ);
      printFormatted(" /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n", cieBlack(c->blackX), cieBlack(c->blackY),
                     cieBlack(c->blackZ));
      printText(">>]");
      transform();
      noteAll();
      break;
    }
    case csDeviceCMYK:
      printText("/DeviceCMYK");
      transform();
      noteAll();
      break;
    case csLab: {
      GfxLabColorSpace* lab = static_cast<GfxLabColorSpace*>(cs);
      // Y is above 0 (the parser sees to it); X and Z at or below 0 have no
      // meaning and only need to be accepted.
      const double wx = std::max(lab->whiteX / lab->whiteY, 1e-4), wz = std::max(lab->whiteZ / lab->whiteY, 1e-4);
      printText("[/CIEBasedABC <<\n");
      if (mapLab) {
        printText(" /RangeABC [0 1 0 1 0 1]\n");
        printFormatted(" /DecodeABC [{{100 mul 16 add 116 div}} bind {{{0:.4g} mul {1:.4g} add}} bind "
                       "{{{2:.4g} mul {3:.4g} add}} bind]\n",
                       (lab->aMax - lab->aMin) / 500.0, lab->aMin / 500.0, (lab->bMax - lab->bMin) / 200.0,
                       lab->bMin / 200.0);
      } else {
        // A range given high to low is refused as it stands.
        printFormatted(" /RangeABC [0 100 {0:.4g} {1:.4g} {2:.4g} {3:.4g}]\n", std::min(lab->aMin, lab->aMax),
                       std::max(lab->aMin, lab->aMax), std::min(lab->bMin, lab->bMax), std::max(lab->bMin, lab->bMax));
        printText(" /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n");
      }
      printText(" /MatrixABC [1 1 1 1 0 0 0 0 -1]\n");
      printText(" /DecodeLMN\n");
      printText("   [{dup 6 29 div ge {dup dup mul mul}\n");
      printFormatted("     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind\n", wx);
      printText("    {dup 6 29 div ge {dup dup mul mul}\n");
      printFormatted("     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind\n", 1.0);
      printText("    {dup 6 29 div ge {dup dup mul mul}\n");
      printFormatted("     {{4 29 div sub 108 841 div mul }} ifelse {0:.4g} mul}} bind]\n", wz);
      printFormatted(" /WhitePoint [{0:.4g} {1:.4g} {2:.4g}]\n", wx, 1.0, wz);
      printFormatted(" /BlackPoint [{0:.4g} {1:.4g} {2:.4g}]\n", cieBlack(lab->blackX), cieBlack(lab->blackY),
                     cieBlack(lab->blackZ));
      printText(">>]");
      transform();
      noteAll();
      break;
    }
    case csICCBased:
      emitColorSpace(static_cast<GfxICCBasedColorSpace*>(cs)->alternate(), transformProc, noteColors, false);
      break;
    case csIndexed: {
      GfxIndexedColorSpace* idx = static_cast<GfxIndexedColorSpace*>(cs);
      printText("[/Indexed ");
      emitColorSpace(idx->base(), false, false, true);
      printFormatted(" {0:d} <\n", idx->hival());
      emitIndexedTable(cs, noteColors);
      printText(">]");
      transform();
      break;
    }
    case csSeparation: {
      GfxSeparationColorSpace* sep = static_cast<GfxSeparationColorSpace*>(cs);
      printText("[/Separation ");
      const std::string name = psColorantName(sep->name());
      printPsString(name.data(), (int)name.size());
      printText(" ");
      emitColorSpace(sep->alternate(), false, false, false);
      printText("\n");
      emitFunction(sep->function());
      printText("]");
      transform();
      if (noteColors) noteCustomColor(cs);
      break;
    }
    case csDeviceN: {
      GfxDeviceNColorSpace* dn = static_cast<GfxDeviceNColorSpace*>(cs);
      emitColorSpace(dn->alternate(), false, noteColors, mapLab);
      if (transformProc) {
        printText(" ");
        emitFunction(dn->function());
      }
      break;
    }
    default: break;
  }
}

void PSOutputDev::emitIndexedTable(GfxColorSpace* cs, bool noteColors) {
  GfxIndexedColorSpace* idx = static_cast<GfxIndexedColorSpace*>(cs);
  GfxColorSpace* base = idx->base();
  const int hival = idx->hival();
  const int nBase = base->componentCount();
  const unsigned char* table = idx->palette();
  GfxColorSpace* alt = nullptr;
  Function* func = nullptr;
  double low[gfxMaxColorComponents], range[gfxMaxColorComponents];
  if (base->kind() == csDeviceN) {
    GfxDeviceNColorSpace* dn = static_cast<GfxDeviceNColorSpace*>(base);
    alt = dn->alternate();
    func = dn->function();
    base->defaultRanges(low, range, hival);
  }
  char hex[8];
  std::string line;
  for (int i = 0; i <= hival; ++i) {
    if (i % 8 == 0) line = "  ";
    if (func && alt) {
      double in[gfxMaxColorComponents], outv[gfxMaxColorComponents];
      for (int j = 0; j < nBase && j < gfxMaxColorComponents; ++j)
        in[j] = low[j] + table[i * nBase + j] / 255.0 * range[j];
      for (double& v : outv) v = 0;
      func->transform(in, outv);
      const int nAlt = alt->componentCount();
      if (alt->kind() == csLab) {
        GfxLabColorSpace* lab = static_cast<GfxLabColorSpace*>(alt);
        outv[0] /= 100.0;
        if (lab->aMax != lab->aMin) outv[1] = (outv[1] - lab->aMin) / (lab->aMax - lab->aMin);
        if (lab->bMax != lab->bMin) outv[2] = (outv[2] - lab->bMin) / (lab->bMax - lab->bMin);
      }
      for (int j = 0; j < nAlt; ++j) {
        double v = outv[j] * 255 + 0.5;
        int b = !(v > 0) ? 0 : v > 255 ? 255 : (int)v;
        std::snprintf(hex, sizeof hex, "%02x", b);
        line += hex;
      }
    } else {
      for (int j = 0; j < nBase; ++j) {
        std::snprintf(hex, sizeof hex, "%02x", table[i * nBase + j]);
        line += hex;
      }
    }
    if (noteColors) {
      GfxColorValue color;
      color.c[0] = i * gfxColorOne;
      GfxCMYKValue cmyk;
      idx->toCMYK(color, cmyk);
      noteProcessColors(gfxColorToDouble(cmyk.c), gfxColorToDouble(cmyk.m), gfxColorToDouble(cmyk.y),
                        gfxColorToDouble(cmyk.k));
    }
    if (i % 8 == 7 || i == hival) {
      line += '\n';
      printBytes(line.data(), (int)line.size());
    }
  }
}

// A program that checked out runs above a mark under stopped. Odd operands
// of the integer operators leave extra values, as on the raster side;
// the outputs are then taken from the top down as the raster side takes
// them (a value that is not a number gives 0 and stays), each clamped to
// its range. An error the check cannot foresee (a real overflowing in the
// printer) gives the range minimums.
void PSOutputDev::emitCheckedCalculator(Function* func, const std::string& text) {
  const int n = func->outputCount();
  auto bounds = [&](bool top) {
    for (int i = 0; i < n; ++i) {
      // Written in full: a range beyond the usual number limit still clamps.
      double v = func->hasRangeFlag() ? (top ? func->rangeMax(i) : func->rangeMin(i)) : top ? 1e30 : -1e30;
      if (!std::isfinite(v) || std::fabs(v) > 1e30) v = v < 0 ? -1e30 : 1e30;
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.10g ", v);
      printText(buf);
    }
  };
  printFormatted("{{ mark {0:d} 1 roll ", func->inputCount() + 1);
  printBytes(text.data(), (int)text.size());
  printText("stopped { cleartomark ");
  bounds(false);
  printFormatted("}} {{ {0:d} array {1:d} -1 0 {{ counttomark 2 gt {{ 2 index type dup /integertype eq exch "
                 "/realtype eq or }} {{ false }} ifelse {{ 3 -1 roll }} {{ 0 }} ifelse\n{{ ",
                 n, n - 1);
  bounds(false);
  printText("} 2 index get 2 copy lt { exch } if pop { ");
  bounds(true);
  printText("} 2 index get 2 copy gt { exch } if pop 2 index 3 1 roll put } for\n");
  printText("counttomark 1 add 1 roll cleartomark aload pop } ifelse }\n");
}

namespace {

// The function's values at a grid of sizes[i] points across each input's
// domain (one point, at at[i], where sizes[i] is 1), as the raster side
// evaluates them, as a sampled function over the same domain whose range
// is the function's (0 to 1 without one); null when it cannot be made.
SampledFunction* sampledOnGrid(Function* func, const int* sizes, const double* at) {
  const int m = func->inputCount(), n = func->outputCount();
  if (m > 16 || m > funcMaxInputs || n < 1 || n > funcMaxOutputs) return nullptr;
  double dom[funcMaxInputs][2], enc[funcMaxInputs][2], dec[funcMaxOutputs][2];
  int64_t total = 1;
  for (int i = 0; i < m; ++i) {
    dom[i][0] = func->domainMin(i);
    dom[i][1] = func->domainMax(i);
    enc[i][0] = 0;
    enc[i][1] = sizes[i] - 1;
    total *= sizes[i];
    if (total * n > SampledFunction::maxSamples) return nullptr;
  }
  for (int k = 0; k < n; ++k) {
    dec[k][0] = func->hasRangeFlag() ? func->rangeMin(k) : 0;
    dec[k][1] = func->hasRangeFlag() ? func->rangeMax(k) : 1;
  }
  std::vector<double> samples;
  samples.reserve((size_t)(total * n));
  double in[funcMaxInputs], out[funcMaxOutputs];
  for (int64_t index = 0; index < total; ++index) {
    int64_t rest = index;
    for (int i = 0; i < m; ++i) {
      const int e = (int)(rest % sizes[i]);
      rest /= sizes[i];
      in[i] = sizes[i] > 1 ? dom[i][0] + (dom[i][1] - dom[i][0]) * e / (sizes[i] - 1) : at[i];
    }
    for (double& v : out) v = 0;
    func->transform(in, out);
    for (int k = 0; k < n; ++k) {
      const double width = dec[k][1] - dec[k][0];
      const double v = width > 0 ? (out[k] - dec[k][0]) / width : 0;
      // NaN (ln of a negative) and infinities land inside the range.
      samples.push_back(!(v > 0) ? 0 : v > 1 ? 1 : v);
    }
  }
  return SampledFunction::fromSamples(m, n, sizes, dom, enc, dec, dec, std::move(samples));
}

// A sampled function whose samples an array cannot hold, sampled down to
// a grid that it can: on each input the same power of two plus one points
// (or its own fewer), so that the halvings the shading procedures and the
// raster device cut a domain into fall on grid points; where even two
// points an input are too many, the last inputs keep one, at the middle of
// their domain. Null when the function fits as it is.
SampledFunction* sampledDown(SampledFunction* func) {
  const int m = func->inputCount(), n = func->outputCount();
  if ((int64_t)func->samples().size() <= psMaxArrayLength) return nullptr;
  int sizes[funcMaxInputs], own[funcMaxInputs];
  double at[funcMaxInputs];
  for (int i = 0; i < m; ++i) {
    own[i] = func->domainMax(i) > func->domainMin(i) ? func->sampleSize(i) : 1;
    at[i] = 0.5 * (func->domainMin(i) + func->domainMax(i));
  }
  auto fits = [&] {
    int64_t total = n;
    for (int i = 0; i < m; ++i) total *= sizes[i];
    return total <= psMaxArrayLength;
  };
  for (int k = 15; k >= 0; --k) {
    for (int i = 0; i < m; ++i) sizes[i] = std::min(own[i], k > 0 ? (1 << k) + 1 : 2);
    if (fits()) break;
  }
  for (int i = m - 1; i >= 0 && !fits(); --i) sizes[i] = 1;
  return sampledOnGrid(func, sizes, at);
}

}  // namespace

// A program that does not check out: its values at a grid of inputs, as
// the raster side evaluates them, written as a sampled function.
void PSOutputDev::emitSampledCalculator(Function* func) {
  const int m = func->inputCount(), n = func->outputCount();
  const int per = m == 1 ? 256 : m == 2 ? 64 : m == 3 ? 16 : m <= 6 ? 4 : 2;
  int sizes[funcMaxInputs];
  double at[funcMaxInputs];
  for (int i = 0; i < m && i < funcMaxInputs; ++i) {
    sizes[i] = func->domainMax(i) > func->domainMin(i) ? per : 1;
    at[i] = func->domainMin(i);
  }
  std::unique_ptr<SampledFunction> sampled(m <= 12 ? sampledOnGrid(func, sizes, at) : nullptr);
  if (sampled) {
    emitFunction(sampled.get());
    return;
  }
  printText("{ ");
  for (int i = 0; i < m; ++i) printText("pop ");
  for (int k = 0; k < n; ++k) {
    printNum(func->hasRangeFlag() ? func->rangeMin(k) : 0);
    printChar(' ');
  }
  printText("}\n");
}

// Many pieces: a test each in turn would nest a procedure a piece deep
// (which a printer reads all at once, and runs that deep) and name each
// piece in the current dictionary. Instead the tests halve the pieces
// left, a few levels deep, each piece written once in its place. The
// raster side takes the first piece whose upper bound lies above the
// input; bounds need not rise, so each test compares the input with the
// largest bound up to there, which gives the same piece. Also the form of
// a stitching function whose pieces the page's dictionary has no room to
// name.
void PSOutputDev::emitStitchingTree(StitchingFunction* st) {
  const std::vector<double>& bounds = st->boundsValues();
  const std::vector<double>& encode = st->encodeValues();
  const std::vector<double>& scale = st->scaleValues();
  const int n = st->functionCount();
  std::vector<double> largest(n > 1 ? n - 1 : 0);
  for (int i = 0; i + 1 < n; ++i) largest[i] = i == 0 ? bounds[1] : std::max(largest[i - 1], bounds[i + 1]);
  printFormatted("{{ dup {0:.9g} lt {{ pop {1:.9g} }} {{ dup {2:.9g} gt {{ pop {3:.9g} }} if }} ifelse\n",
                 st->domainMin(0), st->domainMin(0), st->domainMax(0), st->domainMax(0));
  std::function<void(int, int)> pieces = [&](int lo, int hi) {
    if (lo == hi) {
      printFormatted("{0:.9g} sub {1:.9g} mul {2:.9g} add\n", bounds[lo], scale[lo], encode[2 * lo]);
      emitFunction(st->function(lo));
      printText("exec\n");
      return;
    }
    const int mid = lo + (hi - lo) / 2;
    printFormatted("dup {0:.9g} lt {{\n", largest[mid]);
    pieces(lo, mid);
    printText("} {\n");
    pieces(mid + 1, hi);
    printText("} ifelse\n");
  };
  if (n > 0) pieces(0, n - 1);
  printText("}\n");
}

void PSOutputDev::emitFunction(Function* func) {
  // Sampled functions write their samples: nothing of what was abandoned.
  if (abandoned()) return;
  if (!func) {
    printText("{}\n");
    return;
  }
  switch (func->type()) {
    case -1:
      printText("{}\n");
      break;
    case 4: {
      const std::vector<std::string> toks = calculatorTokens(static_cast<PostScriptFunction*>(func));
      if (toks.empty()) {
        // Text that is not plain calculator code: the outputs at their
        // lower range (or 0) in place of the inputs.
        printText("{ ");
        for (int i = 0; i < func->inputCount(); ++i) printText("pop ");
        for (int i = 0; i < func->outputCount(); ++i) {
          printNum(func->hasRangeFlag() ? func->rangeMin(i) : 0);
          printChar(' ');
        }
        printText("}\n");
      } else if (CalculatorCheck().run(toks, func->inputCount(), func->outputCount()) &&
                 calculatorWords(calculatorText(toks)) <= maxCalculatorWords) {
        emitCheckedCalculator(func, calculatorText(toks));
      } else {
        emitSampledCalculator(func);
      }
      break;
    }
    case 2: {
      ExponentialFunction* e = static_cast<ExponentialFunction*>(func);
      const int n = func->outputCount();
      printFormatted("{{ dup {0:.4g} lt {{ pop {1:.4g} }} {{ dup {2:.4g} gt {{ pop {3:.4g} }} if }} ifelse\n",
                     func->domainMin(0), func->domainMin(0), func->domainMax(0), func->domainMax(0));
      for (int i = 0; i < n; ++i) {
        printFormatted("{0:d} index {1:.4g} exp {2:.4g} mul {3:.4g} add\n", i, e->exponent(),
                       e->c1Values()[i] - e->c0Values()[i], e->c0Values()[i]);
        if (func->hasRangeFlag())
          printFormatted("dup {0:.4g} lt {{ pop {1:.4g} }} {{ dup {2:.4g} gt {{ pop {3:.4g} }} if }} ifelse\n",
                         func->rangeMin(i), func->rangeMin(i), func->rangeMax(i), func->rangeMax(i));
      }
      printFormatted("{0:d} {1:d} roll pop }}\n", n + 1, n);
      break;
    }
    case 3: {
      StitchingFunction* st = static_cast<StitchingFunction*>(func);
      const int k = funcCounter++;
      const int nPieces = st->functionCount();
      const std::vector<double>& bounds = st->boundsValues();
      const std::vector<double>& encode = st->encodeValues();
      const std::vector<double>& scale = st->scaleValues();
      // Past the page's dictionary's room the pieces go in their places.
      if (nPieces > maxNamedPieces || !takePageNames(nPieces)) {
        emitStitchingTree(st);
        break;
      }
      for (int i = 0; i < nPieces; ++i) {
        emitFunction(st->function(i));
        printFormatted("/PDFFunc{0:d}_{1:d} exch def\n", k, i);
      }
      printFormatted("{{ dup {0:.4g} lt {{ pop {1:.4g} }} {{ dup {2:.4g} gt {{ pop {3:.4g} }} if }} ifelse\n",
                     func->domainMin(0), func->domainMin(0), func->domainMax(0), func->domainMax(0));
      for (int i = 0; i < nPieces - 1; ++i)
        printFormatted("dup {0:.4g} lt {{ {1:.4g} sub {2:.4g} mul {3:.4g} add PDFFunc{4:d}_{5:d} }} {{\n",
                       bounds[i + 1], bounds[i], scale[i], encode[2 * i], k, i);
      if (nPieces > 0) {
        const int i = nPieces - 1;
        printFormatted("{0:.4g} sub {1:.4g} mul {2:.4g} add PDFFunc{3:d}_{4:d}\n", bounds[i], scale[i],
                       encode[2 * i], k, i);
      }
      for (int i = 0; i < nPieces - 1; ++i) printText("} ifelse\n");
      printText("}\n");
      break;
    }
    case 0: {
      // The procedure set's pdfSF over a dictionary of the function's
      // values; the samples put in by parts (an array built with brackets
      // holds them all on the operand stack).
      SampledFunction* sf = static_cast<SampledFunction*>(func);
      if (std::unique_ptr<SampledFunction> down{sampledDown(sf)}) {
        emitFunction(down.get());
        break;
      }
      const int k = funcCounter++;
      const int m = func->inputCount(), n = func->outputCount();
      const std::vector<double>& samples = sf->samples();
      auto numbers = [&](const char* key, int count, const std::function<double(int)>& value) {
        printFormatted("/{0:s} [", key);
        for (int i = 0; i < count; ++i) {
          printChar(' ');
          printNum(value(i));
        }
        printText(" ] def\n");
      };
      // Past the page's dictionary's room the procedure holds the
      // dictionary itself.
      const bool named = takePageNames(1);
      if (named) printFormatted("/PDFSF{0:d} 24 dict def PDFSF{0:d} begin\n", k);
      else printText("24 dict begin\n");
      printFormatted("/m {0:d} def /n {1:d} def /Nc {2:d} def\n", m, n, 1 << std::min(m, 30));
      numbers("Sz", m, [&](int i) { return sf->sampleSize(i); });
      numbers("Dm", m, [&](int i) { return func->domainMin(i); });
      numbers("Sc", m, [&](int i) {
        const double dd = func->domainMax(i) - func->domainMin(i);
        return dd != 0 ? (sf->encodeMax(i) - sf->encodeMin(i)) / dd : 0.0;
      });
      numbers("Ec", m, [&](int i) { return sf->encodeMin(i); });
      numbers("Dd", n, [&](int j) { return sf->decodeMax(j) - sf->decodeMin(j); });
      numbers("Dl", n, [&](int j) { return sf->decodeMin(j); });
      numbers("Rl", n, [&](int j) { return func->rangeMin(j); });
      numbers("Rh", n, [&](int j) { return func->rangeMax(j); });
      printText("/Lo m array def /Hi m array def /Fr m array def\n");
      printFormatted("/S {0:d} array def\n", (int)samples.size());
      constexpr size_t perPart = 128;
      for (size_t at = 0; at < samples.size(); at += perPart) {
        printFormatted("S {0:d} [", (int)at);
        for (size_t i = at; i < samples.size() && i < at + perPart; ++i) {
          printChar((i - at) % 16 == 0 ? '\n' : ' ');
          printNum(samples[i]);
        }
        printText(" ] putinterval\n");
      }
      if (named) printFormatted("end\n{{ PDFSF{0:d} pdfSF }}\n", k);
      else printText("currentdict end /pdfSF cvx 2 array astore cvx\n");
      break;
    }
    default:
      printText("{}\n");
      break;
  }
}
