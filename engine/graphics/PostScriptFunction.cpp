// The calculator function: tokenizer, compiler to a code array, and executor.

#include "engine/graphics/Function.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Compiles the text of a PostScript calculator function into an array of Code entries and runs
// that array on a typed stack of bools, ints and reals. fromText checks the input and output
// counts, copies domain and range, and calls compile, which needs a leading "{" and hands the rest
// to parseCode. parseCode pulls tokens from readToken, which appends each character it consumes to
// source, and stores numbers, operators and if/ifelse headers through addCode. transform pushes
// the inputs, runs execute from entry 0, then pops and clamps the outputs. A wrong type or a short
// stack raises no error: the pops give 0 or false instead.
enum PSOp {
  opAbs, opAdd, opAnd, opAtan, opBitshift, opCeiling, opCopy, opCos, opCvi, opCvr,
  opDiv, opDup, opEq, opExch, opExp, opFalse, opFloor, opGe, opGt, opIdiv,
  opIndex, opLe, opLn, opLog, opLt, opMod, opMul, opNe, opNeg, opNot,
  opOr, opPop, opRoll, opRound, opSin, opSqrt, opSub, opTrue, opTruncate, opXor,
  opIf, opIfelse, opReturn
};

// In byte order, for the binary search.
const char* const psOperatorNames[] = {
  "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
  "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
  "index", "le", "ln", "log", "lt", "mod", "mul", "ne", "neg", "not",
  "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true", "truncate", "xor",
};
constexpr int numOperatorNames = sizeof(psOperatorNames) / sizeof(psOperatorNames[0]);

// Bisects psOperatorNames, which must stay in strcmp order and line up with PSOp, so the index
// found is the opcode. Example: "mul" probes "idiv" (19), "not" (29), "lt" (24), then finds "mul"
// at 26, which is opMul. Any other token gives -1, including "if", "ifelse" and the end-of-data
// token.
int lookupOperator(const std::string& name) {
  int lo = 0, hi = numOperatorNames - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int cmp = strcmp(name.c_str(), psOperatorNames[mid]);
    if (cmp == 0) return mid;
    if (cmp < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

// Reals outside the int range (and NaN) would be undefined to convert.
int truncToInt(double r) {
  // NaN is the only value unequal to itself, so it maps to 0. 3e9 saturates to INT_MAX, and -7.9
  // truncates toward zero to -7.
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return INT_MAX;
  if (r <= -2147483648.0) return INT_MIN;
  return (int)r;
}

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// Integer arithmetic runs in unsigned so that it wraps modulo 2^32 instead of overflowing:
// 2147483647 + 1 gives -2147483648, and negating INT_MIN gives INT_MIN.
int wrapAdd(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
int wrapSub(int a, int b) { return (int)((unsigned)a - (unsigned)b); }
int wrapMul(int a, int b) { return (int)((unsigned)a * (unsigned)b); }
int wrapNeg(int a) { return (int)(0u - (unsigned)a); }

class StringReader : public PSCharReader {
public:
  // Keeps a reference to the string, so the string must outlive the reader, as it does in tokens
  // and fromText. Bytes come back as 0 to 255, so -1 alone means end of text.
  explicit StringReader(const std::string& s) : text(s) {}
  int readChar() override { return pos < text.size() ? (unsigned char)text[pos++] : -1; }
  int peekChar() override { return pos < text.size() ? (unsigned char)text[pos] : -1; }

private:
  const std::string& text;
  size_t pos = 0;
};

// NUL counts as white space, so a zero byte just separates tokens.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isAlnum(int c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// ---- operand stack ----

void PSFunctionStack::pushBool(bool b) {
  // The stack grows downward: sp indexes the top entry, and an empty stack has sp at size, which
  // is why the pops test sp >= size. When checkOverflow() reports false, the value is dropped
  // rather than pushed.
  if (!checkOverflow()) return;
  --sp;
  stack[sp].type = tBool;
  stack[sp].intg = b ? 1 : 0;
}

void PSFunctionStack::pushInt(int i) {
  if (!checkOverflow()) return;
  --sp;
  stack[sp].type = tInt;
  stack[sp].intg = i;
}

void PSFunctionStack::pushReal(double r) {
  if (!checkOverflow()) return;
  --sp;
  stack[sp].type = tReal;
  stack[sp].real = r;
}

bool PSFunctionStack::popBool() {
  // An entry of the wrong type is not popped: false comes back, and the entry stays for the next
  // operator.
  if (sp >= size || stack[sp].type != tBool) return false;
  return stack[sp++].intg != 0;
}

int PSFunctionStack::popInt() {
  if (sp >= size || stack[sp].type != tInt) return 0;
  return stack[sp++].intg;
}

int PSFunctionStack::popWhole() {
  if (sp < size && stack[sp].type == tReal && isWhole(stack[sp])) return (int)stack[sp++].real;
  return popInt();
}

double PSFunctionStack::popNum() {
  // Ints are widened to double. A bool on top is left in place and reads as 0, as does an empty
  // stack.
  if (sp >= size || stack[sp].type == tBool) return 0;
  double r = stack[sp].type == tInt ? (double)stack[sp].intg : stack[sp].real;
  ++sp;
  return r;
}

void PSFunctionStack::copy(int n) {
  // Nothing to copy, too few values, or too little room: nothing happens.
  if (n <= 0 || n > count() || !checkOverflow(n)) return;
  // Copying walks from the deepest of the n entries upward, writing each one n slots nearer the
  // top, so order is kept: with a b on the stack (b on top), 2 copy leaves a b a b.
  for (int i = sp + n - 1; i >= sp; --i) stack[i - n] = stack[i];
  sp -= n;
}

void PSFunctionStack::roll(int n, int j) {
  if (n <= 0 || n > count()) return;
  // j is reduced into 0..n-1, and a negative count becomes the equivalent positive one: n = 3, j =
  // -1 gives r = 1 and so j = 2.
  if (j >= 0) {
    j %= n;
  } else {
    // -j would overflow for INT_MIN; the remainder is the same either way.
    int r = (int)((0u - (unsigned)j) % (unsigned)n);
    j = r == 0 ? 0 : n - r;
  }
  if (j == 0) return;
  // Each step moves the top entry to the bottom of the n entries and shifts the rest up by one,
  // which is one positive roll step: a b c 3 1 roll (c on top) gives c a b. The cost is j times n
  // moves.
  for (int step = 0; step < j; ++step) {
    Entry top = stack[sp];
    for (int k = sp; k < sp + n - 1; ++k) stack[k] = stack[k + 1];
    stack[sp + n - 1] = top;
  }
}

void PSFunctionStack::index(int i) {
  if (i < 0 || i >= count() || !checkOverflow()) return;
  --sp;
  // After the decrement, sp + 1 is the old top, so i = 0 duplicates the top and i = 1 copies the
  // entry below it.
  stack[sp] = stack[sp + 1 + i];
}

// ---- compiler ----

bool PostScriptFunction::readToken(PSCharReader& reader, std::string& tok) {
  tok.clear();
  int c;
  for (;;) {
    // Every consumed character is appended to source. Once source reaches maxProgramSize, nothing
    // more is read, and the reader behaves as if at end of data.
    c = source.size() < maxProgramSize ? reader.readChar() : -1;
    if (c < 0) {
      // End of the data: a token that matches nothing.
      tok = "\x01";
      return false;
    }
    source += (char)c;
    // A comment runs through the end of its line and counts as white space.
    if (c == '%') {
      while ((c = reader.readChar()) >= 0) {
        source += (char)c;
        if (c == '\n' || c == '\r') break;
      }
      if (c < 0) {
        tok = "\x01";
        return false;
      }
    } else if (!isSpace(c)) {
      break;
    }
  }
  tok += (char)c;
  if (c == '{' || c == '}') return true;
  // The character that ends a token stays unread, so "1}" gives two tokens.
  bool number = isDigit(c) || c == '.' || c == '-';
  for (;;) {
    int d = source.size() < maxProgramSize ? reader.peekChar() : -1;
    if (d < 0) break;
    bool more = number ? (isDigit(d) || d == '.' || d == '-') : isAlnum(d);
    if (!more) break;
    reader.readChar();
    source += (char)d;
    tok += (char)d;
  }
  return true;
}

bool PostScriptFunction::addCode(int& codePtr, const Code& c) {
  // The array grows 64 entries past the write position at a time. It stops growing once it holds
  // maxProgramSize entries; the entry is then refused, and compilation fails.
  if (codePtr >= (int)code.size()) {
    if (code.size() >= maxProgramSize) return false;
    code.resize(codePtr + 64);
  }
  code[codePtr++] = c;
  return true;
}

namespace {

// Decimal digits after an optional sign, stopping at anything else;
// saturates instead of overflowing.
int decimalToInt(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && isDigit((unsigned char)s[i]); ++i) {
    v = v * 10 + (s[i] - '0');
    // Clamping the magnitude at 2^31 keeps v from overflowing however many digits follow:
    // "-99999999999" gives INT_MIN and "99999999999" gives INT_MAX. Parsing stops at the first
    // non-digit, so "1-2" gives 1.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return (int)v;
}

}  // namespace

bool PostScriptFunction::numberEntry(const std::string& tok, Code* entry) {
  const int c = tok.empty() ? 0 : (unsigned char)tok[0];
  if (!(isDigit(c) || c == '.' || c == '-')) return false;
  *entry = Code{};
  // Any token holding a '.' becomes a real through strtod, which stops at the first character it
  // cannot use ("1.2.3" gives 1.2). Other number tokens become ints through decimalToInt.
  if (tok.find('.') != std::string::npos) {
    entry->type = cReal;
    entry->real = strtod(tok.c_str(), nullptr);
  } else {
    entry->type = cInt;
    entry->intg = decimalToInt(tok);
  }
  return true;
}

std::vector<std::string> PostScriptFunction::tokens(const std::string& text) {
  // A separate PostScriptFunction receives the characters readToken appends to source, so no other
  // object is touched. The list ends at end of data.
  PostScriptFunction reading;
  StringReader reader(text);
  std::vector<std::string> out;
  std::string tok;
  while (reading.readToken(reader, tok)) out.push_back(tok);
  return out;
}

bool PostScriptFunction::parseCode(PSCharReader& reader, int& codePtr, int nesting) {
  std::string tok;
  for (;;) {
    // The return value is not needed here: at end of data the token matches no number, brace or
    // operator, so the final branch returns false, and an unclosed block fails compilation.
    readToken(reader, tok);
    Code e;
    if (numberEntry(tok, &e)) {
      if (!addCode(codePtr, e)) return false;
    } else if (tok == "{") {
      if (nesting + 1 > maxBlockNesting) return false;
      // Three entries are reserved before the then-block: p for the if or ifelse operator, p + 1
      // for the else-block's start, and p + 2 for the index just past the whole construct. They
      // are filled once the blocks are compiled, and the then-block starts at p + 3. Example: {
      // true { 2 } if } compiles to true, if, unused, 6, 2, return, return.
      int p = codePtr;
      for (int k = 0; k < 3; ++k)
        if (!addCode(codePtr, Code{})) return false;
      if (!parseCode(reader, codePtr, nesting + 1)) return false;
      int elsePtr = -1;
      // A block must be followed either by a second block or by if, and a second block must be
      // followed by ifelse. Any other token, including another operator, makes compilation fail.
      readToken(reader, tok);
      if (tok == "{") {
        elsePtr = codePtr;
        if (!parseCode(reader, codePtr, nesting + 1)) return false;
        readToken(reader, tok);
      }
      if (tok == "if" && elsePtr < 0) {
        code[p] = Code{cOp, opIf, 0};
        code[p + 2] = Code{cBlock, codePtr, 0};
      } else if (tok == "ifelse" && elsePtr >= 0) {
        code[p] = Code{cOp, opIfelse, 0};
        code[p + 1] = Code{cBlock, elsePtr, 0};
        code[p + 2] = Code{cBlock, codePtr, 0};
      } else {
        return false;
      }
    } else if (tok == "}") {
      // Each closing brace ends its block with opReturn, which stops the execute call running it.
      // The outermost brace ends compilation, so text after it is never read.
      return addCode(codePtr, Code{cOp, opReturn, 0});
    } else {
      int op = lookupOperator(tok);
      if (op < 0) return false;
      if (!addCode(codePtr, Code{cOp, op, 0})) return false;
    }
  }
}

bool PostScriptFunction::compile(PSCharReader& reader) {
  // Clearing source and code lets a function compile again. The program must open with "{".
  source.clear();
  code.clear();
  std::string tok;
  readToken(reader, tok);
  if (tok != "{") return false;
  int codePtr = 0;
  return parseCode(reader, codePtr, 0);
}

PostScriptFunction* PostScriptFunction::fromText(int nIn, const double (*dom)[2], int nOut,
                                                 const double (*rng)[2], const std::string& text) {
  // Counts outside 0..funcMaxInputs or 0..funcMaxOutputs give null before anything is allocated.
  // dom and rng must hold nIn and nOut pairs. A failed compile deletes the function and gives
  // null.
  if (nIn < 0 || nIn > funcMaxInputs || nOut < 0 || nOut > funcMaxOutputs) return nullptr;
  PostScriptFunction* f = new PostScriptFunction();
  f->m = nIn;
  f->n = f->written = nOut;
  f->hasRange = true;
  for (int i = 0; i < nIn; ++i) {
    f->domain[i][0] = dom[i][0];
    f->domain[i][1] = dom[i][1];
  }
  for (int i = 0; i < nOut; ++i) {
    f->range[i][0] = rng[i][0];
    f->range[i][1] = rng[i][1];
  }
  StringReader reader(text);
  f->ok = f->compile(reader);
  if (!f->ok) {
    delete f;
    return nullptr;
  }
  return f;
}

Function* PostScriptFunction::copy() const {
  PostScriptFunction* f = new PostScriptFunction();
  f->copyBase(*this);
  f->source = source;
  f->code = code;
  f->ok = ok;
  return f;
}

void PostScriptFunction::transform(const double* in, double* out) {
  PSFunctionStack stack;
  // Inputs are pushed in order, so the last input ends on top. Outputs are popped from the top,
  // last first, and each is clamped to its range: with range [0, 1], 1.3 becomes 1. An output the
  // program did not leave reads as 0 before clamping, because popNum gives 0 on an empty stack.
  for (int i = 0; i < m; ++i) stack.pushReal(in[i]);
  execute(stack, 0, 0);
  for (int i = n - 1; i >= 0; --i) {
    double v = stack.popNum();
    if (v < range[i][0]) v = range[i][0];
    else if (v > range[i][1]) v = range[i][1];
    out[i] = v;
  }
}

// ---- executor ----

void PostScriptFunction::execute(PSFunctionStack& stack, int codePtr, int nesting) const {
  const int codeSize = (int)code.size();
  // Block nesting is capped when the program is compiled; the check here
  // keeps a damaged code array from recursing without end.
  if (nesting > maxBlockNesting + 1) return;
  // A code pointer outside the array ends the loop, whether it ran off the end or came from a
  // stored block index.
  while (codePtr >= 0 && codePtr < codeSize) {
    const Code& e = code[codePtr++];
    if (e.type == cInt) {
      stack.pushInt(e.intg);
      continue;
    }
    if (e.type == cReal) {
      stack.pushReal(e.real);
      continue;
    }
    // In an array built by parseCode, the block entries and the reserved slot are jumped over by
    // if and ifelse. Any non-operator entry that is reached stops execution.
    if (e.type != cOp) return;
    int i1, i2;
    double r1, r2;
    bool b1, b2;
    switch (e.intg) {
    case opAbs:
      if (stack.topIsInt()) {
        i1 = stack.popInt();
        stack.pushInt(i1 < 0 ? wrapNeg(i1) : i1);
      } else {
        stack.pushReal(fabs(stack.popNum()));
      }
      break;
    case opNeg:
      if (stack.topIsInt()) stack.pushInt(wrapNeg(stack.popInt()));
      else stack.pushReal(-stack.popNum());
      break;
    case opAdd:
    case opSub:
    case opMul:
      // Two ints give a wrapped int: 2 3 add is the int 5. If either operand is not an int, both
      // are read as doubles: 2 3.5 add is the real 5.5.
      if (stack.topTwoAreInts()) {
        i2 = stack.popInt();
        i1 = stack.popInt();
        stack.pushInt(e.intg == opAdd ? wrapAdd(i1, i2) : e.intg == opSub ? wrapSub(i1, i2) : wrapMul(i1, i2));
      } else {
        r2 = stack.popNum();
        r1 = stack.popNum();
        stack.pushReal(e.intg == opAdd ? r1 + r2 : e.intg == opSub ? r1 - r2 : r1 * r2);
      }
      break;
    case opDiv:
      // div always yields a real: 7 2 div is 3.5.
      r2 = stack.popNum();
      r1 = stack.popNum();
      // A zero divisor gives 0 rather than an infinity that poisons colours.
      stack.pushReal(r2 == 0 ? 0.0 : r1 / r2);
      break;
    case opIdiv:
    case opMod:
      // Both operands may be ints or whole reals. C++ division truncates toward zero, so -7 2 idiv
      // is -3 and -7 2 mod is -1.
      i2 = stack.popWhole();
      i1 = stack.popWhole();
      // Division by zero and INT_MIN / -1 have no int result: 0.
      if (i2 == 0 || (i1 == INT_MIN && i2 == -1)) stack.pushInt(0);
      else stack.pushInt(e.intg == opIdiv ? i1 / i2 : i1 % i2);
      break;
    case opAnd:
    case opOr:
    case opXor:
      // Ints (or whole reals) combine bitwise. Otherwise both operands are read as bools, and xor
      // of two bools is their inequality.
      if (stack.topTwoAreWhole()) {
        i2 = stack.popWhole();
        i1 = stack.popWhole();
        stack.pushInt(e.intg == opAnd ? (i1 & i2) : e.intg == opOr ? (i1 | i2) : (i1 ^ i2));
      } else {
        b2 = stack.popBool();
        b1 = stack.popBool();
        stack.pushBool(e.intg == opAnd ? (b1 && b2) : e.intg == opOr ? (b1 || b2) : (b1 != b2));
      }
      break;
    case opNot:
      // not of an int is its bitwise complement: 5 not is -6.
      if (stack.topIsWhole()) stack.pushInt(~stack.popWhole());
      else stack.pushBool(!stack.popBool());
      break;
    case opBitshift: {
      int s = stack.popWhole();
      // The value is shifted as unsigned, so vacated high bits fill with zeros: 1 3 bitshift is 8,
      // and -16 -2 bitshift is 1073741820.
      unsigned u = (unsigned)stack.popWhole();
      // Shifts of 32 places or more push every bit out.
      if (s >= 32 || s <= -32) u = 0;
      else if (s > 0) u <<= s;
      else if (s < 0) u >>= -s;
      stack.pushInt((int)u);
      break;
    }
    case opEq:
    case opNe: {
      bool eq;
      // Two ints compare exactly. An int and a real compare as doubles, so 1 1.0 eq is true.
      // Anything else is compared as bools.
      if (stack.topTwoAreInts()) {
        i2 = stack.popInt();
        i1 = stack.popInt();
        eq = i1 == i2;
      } else if (stack.topTwoAreNums()) {
        r2 = stack.popNum();
        r1 = stack.popNum();
        eq = r1 == r2;
      } else {
        b2 = stack.popBool();
        b1 = stack.popBool();
        eq = b1 == b2;
      }
      stack.pushBool(e.intg == opEq ? eq : !eq);
      break;
    }
    case opGe:
    case opGt:
    case opLe:
    case opLt: {
      int cmp;
      if (stack.topTwoAreInts()) {
        i2 = stack.popInt();
        i1 = stack.popInt();
        cmp = i1 < i2 ? -1 : i1 > i2 ? 1 : 0;
      } else {
        r2 = stack.popNum();
        r1 = stack.popNum();
        // Unordered reals (a NaN operand) give cmp 2, which makes ge, gt, le and lt all false.
        cmp = r1 < r2 ? -1 : r1 > r2 ? 1 : (r1 == r2 ? 0 : 2);
      }
      bool res = e.intg == opGe ? (cmp == 0 || cmp == 1)
               : e.intg == opGt ? cmp == 1
               : e.intg == opLe ? (cmp == 0 || cmp == -1)
                                : cmp == -1;
      stack.pushBool(res);
      break;
    }
    case opTrue:
      stack.pushBool(true);
      break;
    case opFalse:
      stack.pushBool(false);
      break;
    case opCeiling:
    case opFloor:
    case opRound:
    case opTruncate:
      // An int is already whole and is left as it is. A real is rounded but stays a real, and
      // round takes halves away from zero: 2.5 gives 3.0 and -2.5 gives -3.0.
      if (!stack.topIsInt()) {
        r1 = stack.popNum();
        if (e.intg == opCeiling) r1 = ceil(r1);
        else if (e.intg == opFloor) r1 = floor(r1);
        else if (e.intg == opRound) r1 = r1 >= 0 ? floor(r1 + 0.5) : ceil(r1 - 0.5);
        else r1 = r1 >= 0 ? floor(r1) : ceil(r1);
        stack.pushReal(r1);
      }
      break;
    case opCvi:
      // cvi leaves an int untouched and converts anything else through truncToInt, so 3.7 cvi is
      // 3.
      if (!stack.topIsInt()) stack.pushInt(truncToInt(stack.popNum()));
      break;
    case opCvr:
      if (!stack.topIsReal()) stack.pushReal(stack.popNum());
      break;
    case opSqrt:
      stack.pushReal(sqrt(stack.popNum()));
      break;
    case opLn:
      stack.pushReal(log(stack.popNum()));
      break;
    case opLog:
      stack.pushReal(log10(stack.popNum()));
      break;
    // Angles are in degrees, as in PostScript and every reader of PDF.
    case opSin:
      stack.pushReal(sin(stack.popNum() * kRadiansPerDegree));
      break;
    case opCos:
      stack.pushReal(cos(stack.popNum() * kRadiansPerDegree));
      break;
    case opAtan:
      r2 = stack.popNum();  // denominator
      r1 = stack.popNum();  // numerator
      // From 0 up to 360 degrees.
      r1 = atan2(r1, r2) / kRadiansPerDegree;
      // Example: 1 0 atan gives 90, 0 -1 atan gives 180, and -1 0 atan gives -90, which is moved
      // to 270.
      stack.pushReal(r1 < 0 ? r1 + 360 : r1);
      break;
    case opExp:
      r2 = stack.popNum();  // exponent
      r1 = stack.popNum();  // base
      stack.pushReal(pow(r1, r2));
      break;
    // dup and exch are copy and roll with fixed counts. copy, index and roll take their counts
    // from the stack; for roll, j is on top and n beneath it.
    case opDup:
      stack.copy(1);
      break;
    case opExch:
      stack.roll(2, 1);
      break;
    case opPop:
      stack.pop();
      break;
    case opCopy:
      stack.copy(stack.popInt());
      break;
    case opIndex:
      stack.index(stack.popInt());
      break;
    case opRoll:
      i2 = stack.popInt();  // j
      i1 = stack.popInt();  // n
      stack.roll(i1, i2);
      break;
    case opIf: {
      // Entry layout: [if] [unused] [block: index after the block] then the block.
      if (codePtr + 1 >= codeSize) return;
      // codePtr already points past the operator, at the reserved slot, so the block index sits at
      // codePtr + 1 and the then-block starts at codePtr + 2. Execution resumes after the
      // construct whether or not the block ran, and a non-bool condition reads as false.
      int after = code[codePtr + 1].intg;
      if (stack.popBool()) execute(stack, codePtr + 2, nesting + 1);
      codePtr = after;
      break;
    }
    case opIfelse: {
      if (codePtr + 1 >= codeSize) return;
      // Here the reserved slot holds the else-block's start. Each block ends in its own opReturn,
      // so the nested execute stops at the block's end, and the outer loop continues at after.
      int elseStart = code[codePtr].intg;
      int after = code[codePtr + 1].intg;
      if (stack.popBool()) execute(stack, codePtr + 2, nesting + 1);
      else execute(stack, elseStart, nesting + 1);
      codePtr = after;
      break;
    }
    case opReturn:
    default:
      return;
    }
  }
}
