/*
 * Tests the PDF function types built from object text: the PostScript calculator (type 4), sampled
 * (type 0), exponential (type 2), stitching (type 3) and /Identity. runProgram runs a calculator
 * program on an empty stack and writes out what is left, so that each operator case compares as a
 * single string. The other tests parse dictionaries through the shared parser and call transform
 * with 32-slot input and output arrays. They check domain and range sizes, size and nesting caps,
 * clipping, and that copies outlive their originals.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "engine/graphics/Function.h"
#include "tests/graphics/ObjectText.h"
#include "tests/graphics/ParseText.h"

namespace {

// Parses the text and builds a function from it (null when either fails).
std::unique_ptr<Function> parse(const std::string& text, XrefTable* xref = nullptr) {
  return parseTextAs<Function>(text, xref);
}

// Builds a type 4 header with m inputs on [-1000, 1000] and n outputs on ±1e9, ending at
// "rawstream " so the caller appends the program in parentheses.
std::string calcDict(int m, int n) {
  std::string s = "<< /FunctionType 4 /Domain [";
  for (int i = 0; i < m; ++i) s += " -1000 1000";
  s += " ] /Range [";
  for (int i = 0; i < n; ++i) s += " -1e9 1e9";
  return s + " ] >> rawstream ";
}

// The calculator's stack, bottom first: i<int>, r<real>, b<0|1>.
std::string runProgram(const std::string& program) {
  double dom[1][2] = {{0, 1}}, rng[1][2] = {{0, 1}};
  // With no inputs and no outputs nothing is pushed before the program runs, so "{ .5 }" leaves
  // just r0.5. Null when the program text does not parse.
  std::unique_ptr<PostScriptFunction> f(PostScriptFunction::fromText(0, dom, 0, rng, program));
  if (!f) return "<fails>";
  PSFunctionStack stack;
  f->run(stack);
  std::string out;
  // Index 0 is the top, so counting down from count − 1 writes the bottom value first; booleans
  // fall to the default case.
  for (int i = stack.count() - 1; i >= 0; --i) {
    char buf[64];
    switch (stack.typeAt(i)) {
    case PSFunctionStack::tInt:
      snprintf(buf, sizeof buf, "i%d", stack.intAt(i));
      break;
    case PSFunctionStack::tReal:
      snprintf(buf, sizeof buf, "r%.6g", stack.numAt(i));
      break;
    default:
      snprintf(buf, sizeof buf, "b%d", stack.intAt(i));
      break;
    }
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

struct ProgramCase {
  const char* program;
  const char* stack;
};

TEST(CalculatorTest, ProgramsLeaveTheExpectedStack) {
  // Worked cases: "-8 -1 bitshift" shifts the 32-bit pattern right without sign, giving
  // 2147483644; "3 1 roll" moves the top to the bottom of three (3 1 2); "-7 2 mod" keeps the sign
  // of the dividend (-1); "1 0 atan" is 90 degrees because the arguments are numerator then
  // denominator.
  const ProgramCase cases[] = {
    {"{ .5 }", "r0.5"},
    {"{ 1.5 cvi }", "i1"},
    {"{ -1.5 round }", "r-2"},
    {"{ 2.5 round }", "r3"},
    {"{ -2.7 truncate 2.2 ceiling -2.2 floor }", "r-2 r3 r-3"},
    {"{ 7 cvi 7 cvr }", "i7 r7"},
    {"{ 1 -1 bitshift }", "i0"},
    {"{ 8 -2 bitshift }", "i2"},
    {"{ 1 3 bitshift -8 -1 bitshift }", "i8 i2147483644"},
    {"{ 1 2 3 3 1 roll }", "i3 i1 i2"},
    {"{ 1 2 3 3 -1 roll }", "i2 i3 i1"},
    {"{ 1 2 3 3 0 roll }", "i1 i2 i3"},
    {"{ 1 2 3 0 0 roll }", "i1 i2 i3"},
    {"{ 1 2 exch dup }", "i2 i1 i1"},
    {"{ 1 2 3 2 copy }", "i1 i2 i3 i2 i3"},
    {"{ 5 6 7 1 index }", "i5 i6 i7 i6"},
    {"{ 1 2 pop }", "i1"},
    {"{ true { 1 } { 2 } ifelse }", "i1"},
    {"{ false { 1 } { 2 } ifelse }", "i2"},
    {"{ 1 2 lt { 3 } if }", "i3"},
    {"{ { 1 } if }", ""},
    {"{ 3 -4 abs neg 2.5 neg }", "i3 i-4 r-2.5"},
    {"{ 7 2 idiv -7 2 idiv -7 2 mod }", "i3 i-3 i-1"},
    {"{ 7 2 div }", "r3.5"},
    {"{ 1 2.5 add 3 2 sub 2 3 mul }", "r3.5 i1 i6"},
    {"{ 12 10 and 12 10 or 12 10 xor 5 not }", "i8 i14 i6 i-6"},
    {"{ true false or true true and not }", "b1 b0"},
    {"{ 1 1.0 eq 2 3 ne 2 2 ge 2.5 2 gt 1 2 le 3 2 lt }", "b1 b1 b1 b1 b1 b0"},
    {"{ 0 1 atan 2 3 exp 100 log 4 sqrt 1 ln }", "r0 r8 r2 r2 r0"},
    // Angles in degrees; atan answers from 0 up to 360.
    {"{ 1 0 atan 0 -1 atan -1 0 atan 1 1 atan }", "r90 r180 r270 r45"},
    {"{ 90 sin 180 cos 30 sin }", "r1 r-1 r0.5"},
    // Integer operators take reals holding whole numbers as integers, and
    // still refuse other reals (nothing taken, 0 given, as for a boolean).
    {"{ 2.6 floor 2 mod 7.0 2 idiv -3.2 ceiling 2 idiv }", "i0 i3 i-1"},
    {"{ 12.0 10 and 12 10.0 or 12.0 10.0 xor 5.0 not 1.0 3.0 bitshift }", "i8 i14 i6 i-6 i8"},
    {"{ 7.5 2 idiv }", "r7.5 i0"},
    {"{ 4294967296.0 2 mod }", "r4.29497e+09 i0"},
    // Comments run to the end of the line.
    {"{ 1 % 2 3\n 4 }", "i1 i4"},
    // Nothing to index, roll or copy: no change.
    {"{ 1 2 5 index }", "i1 i2"},
    {"{ 1 2 -1 index }", "i1 i2"},
    {"{ 1 2 5 1 roll }", "i1 i2"},
    {"{ 1 2 -1 copy }", "i1 i2"},
    {"{ 1 2 3 copy }", "i1 i2"},
    // No int result: 0.
    {"{ 1 0 idiv 1 0 mod }", "i0 i0"},
    {"{ -2147483648 -1 idiv -2147483648 -1 mod }", "i0 i0"},
    {"{ 1 0 div }", "r0"},
    {"{ 1 32 bitshift 1 40 bitshift -1 -32 bitshift 1 31 bitshift }", "i0 i0 i0 i-2147483648"},
    // 32-bit wrap-around.
    {"{ 2147483647 1 add -2147483648 neg -2147483648 abs }", "i-2147483648 i-2147483648 i-2147483648"},
    {"{ 99999999999.0 cvi -99999999999.0 cvi }", "i2147483647 i-2147483648"},
    // Exponents are not part of the number syntax.
    {"{ 1e20 }", "<fails>"},
    // Underflow and type mismatches do nothing or give 0.
    {"{ add }", "r0"},
    {"{ pop pop exch }", ""},
    {"{ true 1 idiv }", "b1 i0"},
    // Parse failures.
    {"{ foo }", "<fails>"},
    {"{ 1 2", "<fails>"},
    {"1 2 }", "<fails>"},
    {"{ { 1 } }", "<fails>"},
    {"{ true { 1 } { 2 } if }", "<fails>"},
    {"{ true { 1 } ifelse }", "<fails>"},
    {"", "<fails>"},
  };
  // Each program's leftover stack must match exactly, order and types included.
  for (const ProgramCase& c : cases) EXPECT_EQ(c.stack, runProgram(c.program)) << c.program;
}

// Of 150 pushes only the first 100 stay: the string starts at i0 and ends at i99, and pushes past
// the hundredth are dropped.
TEST(CalculatorTest, StackHoldsAHundredValues) {
  std::string program = "{";
  for (int i = 0; i < 150; ++i) program += " " + std::to_string(i);
  program += " }";
  std::string stack = runProgram(program);
  EXPECT_EQ(100, (int)std::count(stack.begin(), stack.end(), 'i'));
  EXPECT_EQ(0u, stack.find("i0 "));
  EXPECT_EQ(stack.size() - 3, stack.rfind("i99"));
}

TEST(CalculatorTest, BraceNestingIsCapped) {
  // Puts depth nested "{ true ... } if" blocks inside the outer braces, so the 7 is reached only
  // if every level parses.
  auto nested = [](int depth) {
    std::string s = "{ true";
    for (int i = 0; i < depth; ++i) s += " { true";
    s += " 7";
    for (int i = 0; i < depth; ++i) s += " } if";
    return s + " }";
  };
  EXPECT_EQ("b1 i7", runProgram(nested(PostScriptFunction::maxBlockNesting)));
  // One level past maxBlockNesting fails to parse instead of running.
  EXPECT_EQ("<fails>", runProgram(nested(PostScriptFunction::maxBlockNesting + 1)));
  // Deep enough to overflow a recursive parser's stack if the cap were missing.
  EXPECT_EQ("<fails>", runProgram(nested(100000)));
}

TEST(CalculatorTest, OversizedProgramsFail) {
  // Endless comment text or code stops at the size cap instead of
  // growing without bound.
  EXPECT_EQ("<fails>", runProgram("{ 1 %" + std::string(PostScriptFunction::maxProgramSize, 'x') + "\n }"));
  std::string manyOps = "{";
  // Each repeat adds 16 characters and 4 operators, so the text is about 4 × maxProgramSize
  // characters and the operator count passes the cap as well.
  for (size_t i = 0; i < PostScriptFunction::maxProgramSize / 4 + 16; ++i) manyOps += " dup dup pop pop";
  EXPECT_EQ("<fails>", runProgram(manyOps + " }"));
}

TEST(CalculatorTest, TransformPushesInputsAndPopsClippedOutputs) {
  auto f = parse("<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 10 0 10] >> rawstream ({ 2 copy add })");
  ASSERT_TRUE(f);
  double in[32] = {1, 2}, out[32] = {};
  // Inputs 1 and 2 are pushed in order, "2 copy add" leaves 1 2 3, and the top two values become
  // the outputs, bottom first: 2 and 3.
  f->transform(in, out);
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(3, out[1]);

  auto clip = parse("<< /FunctionType 4 /Domain [0 1] /Range [0 1 -1 0] >> rawstream ({ pop 5 5 })");
  ASSERT_TRUE(clip);
  // "pop 5 5" gives 5 and 5, clipped to the ranges [0, 1] and [-1, 0]: 1 and 0.
  clip->transform(in, out);
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(0, out[1]);

  // The source text is kept as read.
  auto* ps = static_cast<PostScriptFunction*>(f.get());
  EXPECT_EQ("{ 2 copy add }", ps->sourceText());
}

TEST(FunctionTest, DomainAndRangeSizes) {
  // Replaces the 10 characters "/Domain [ " in calcDict(0, 0), giving "/Domain [0 1 0 1 0 1 ]
  // /Range [ ]": 3 inputs and no outputs.
  auto f3 = parse(calcDict(0, 0).replace(calcDict(0, 0).find("/Domain ["), 10, "/Domain [0 1 0 1 0 1 ") +
                  "({ })");
  ASSERT_TRUE(f3);
  EXPECT_EQ(3, f3->inputCount());

  // Seven Range numbers make 3 full pairs; the odd one at the end adds no output.
  auto r3 = parse("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0] >> rawstream ({ 0 0 0 })");
  ASSERT_TRUE(r3);
  EXPECT_EQ(3, r3->outputCount());

  // 33 input pairs is one more than the 32 slots, so the parse fails.
  std::string dom66 = "<< /FunctionType 4 /Domain [";
  for (int i = 0; i < 33; ++i) dom66 += " 0 1";
  EXPECT_FALSE(parse(dom66 + "] /Range [0 1] >> rawstream ({ })"));
  EXPECT_FALSE(parse("<< /FunctionType 4 /Domain [0 /x] /Range [0 1] >> rawstream ({ })"));
  EXPECT_FALSE(parse("<< /FunctionType 4 /Range [0 1] >> rawstream ({ })"));
  // A missing Domain or Range, a dictionary without a stream, type 1, a real-valued type number,
  // an array and an unknown name are all rejected.
  EXPECT_FALSE(parse("<< /FunctionType 4 /Domain [0 1] >> rawstream ({ })"));
  EXPECT_FALSE(parse("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>"));
  EXPECT_FALSE(parse("<< /FunctionType 1 /Domain [0 1] /Range [0 1] >>"));
  EXPECT_FALSE(parse("<< /FunctionType 2.0 /Domain [0 1] /N 1 >>"));
  EXPECT_FALSE(parse("[ 1 2 ]"));
  EXPECT_FALSE(parse("/Foo"));
  auto id = parse("/Identity");
  ASSERT_TRUE(id);
  double in[32], out[32] = {};
  // /Identity copies every one of the 32 inputs unchanged.
  for (int i = 0; i < 32; ++i) in[i] = i * 0.5;
  id->transform(in, out);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(in[i], out[i]);
}

struct EvalCase {
  double in0, in1;
  double out;
};

TEST(SampledFunctionTest, InterpolatesSamples) {
  auto f = parse("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >> stream <00FF>");
  ASSERT_TRUE(f);
  // Samples 0 and 255 interpolate linearly: 0.25 gives 0.25, input 2 is clipped to 1, -1 to 0, and
  // NaN gives 0.
  const EvalCase oneD[] = {{0.25, 0, 0.25}, {2, 0, 1}, {-1, 0, 0}, {NAN, 0, 0}};
  for (const EvalCase& c : oneD) {
    double in[32] = {c.in0}, out[32] = {};
    f->transform(in, out);
    EXPECT_DOUBLE_EQ(c.out, out[0]) << c.in0;
  }

  // Two inputs, first varying fastest: (0,0)=0 (1,0)=1 (0,1)=1 (1,1)=1.
  auto g = parse("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >> "
                 "stream <00FFFFFF>");
  ASSERT_TRUE(g);
  // Bilinear: at (0.5, 0.5) the four corners 0, 1, 1 and 1 average to 0.75; at (0.5, 0) the first
  // row gives 0.5.
  const EvalCase twoD[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0.5, 0.5, 0.75}, {0.5, 0, 0.5}};
  for (const EvalCase& c : twoD) {
    double in[32] = {c.in0, c.in1}, out[32] = {};
    g->transform(in, out);
    EXPECT_DOUBLE_EQ(c.out, out[0]) << c.in0 << "," << c.in1;
  }

  // Outputs interleaved, Decode and Encode applied.
  auto h = parse("<< /FunctionType 0 /Domain [0 1] /Range [0 10 0 10] /Size [3] /BitsPerSample 8 "
                 "/Encode [2 0] /Decode [0 10 10 0] >> stream <00FF 80 80 FF00>");
  ASSERT_TRUE(h);
  double in[32] = {0}, out[32] = {};
  h->transform(in, out);  // encoded to sample 2
  // Sample 2 is FF then 00; Decode [0 10] maps FF to 10, and the inverted [10 0] maps 00 to 10 as
  // well.
  EXPECT_DOUBLE_EQ(10, out[0]);
  EXPECT_DOUBLE_EQ(10, out[1]);
}

TEST(SampledFunctionTest, ReadsEverySampleWidth) {
  struct WidthCase {
    int bits;
    const char* data;
    double second;  // value of the second sample
  };
  // Sample values are read MSB first: 2 bits of 1C give samples 00 and 01, so the second is 1 / 3;
  // 1 bit of 40 gives a second sample of 1.
  const WidthCase cases[] = {
    {1, "40", 1},          {2, "1C", 1.0 / 3},    {4, "0F", 1},
    {8, "0080", 128 / 255.0}, {12, "000FFF", 1},   {16, "00008000", 32768 / 65535.0},
    {24, "000000FFFFFF", 1}, {32, "00000000FFFFFFFF", 1},
  };
  for (const WidthCase& c : cases) {
    auto f = parse("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample " +
                   std::to_string(c.bits) + " >> stream <" + c.data + ">");
    ASSERT_TRUE(f) << c.bits;
    double in[32] = {1}, out[32] = {};
    f->transform(in, out);
    EXPECT_NEAR(c.second, out[0], 1e-12) << c.bits;
  }
}

TEST(SampledFunctionTest, RejectsBadSizesAndData) {
  const char* const bad[] = {
    // No Range, too many inputs, Size count wrong.
    "<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >> stream <00FF>",
    "<< /FunctionType 0 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1] "
    "/Size [1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] /BitsPerSample 8 >> stream <00>",
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >> stream <00FF>",
    // Sizes below 1.
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >> stream <00FF>",
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [-2] /BitsPerSample 8 >> stream <00FF>",
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2.0] /BitsPerSample 8 >> stream <00FF>",
    // Bits outside 1..32.
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0 >> stream <00FF>",
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33 >> stream <00FF00FF00FF00FF00FF>",
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample -8 >> stream <00FF>",
    // Sample counts whose product overflows 32 and 64 bits.
    "<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536] /BitsPerSample 8 >> "
    "stream <00FF>",
    "<< /FunctionType 0 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2147483647 "
    "2147483647 2147483647 2147483647 2147483647 2147483647 2147483647 2147483647] /BitsPerSample 8 >> stream <00>",
    // Data ends before the last sample.
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >> stream <00FF>",
    // Not a stream.
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
    // A non-number in Encode.
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /x] >> stream <00FF>",
  };
  // Each text must give no function, from the missing Range through overflowing sample counts to a
  // non-number in Encode.
  for (const char* text : bad) EXPECT_FALSE(parse(text)) << text;
}

TEST(ExponentialFunctionTest, EvaluatesAndChecksCounts) {
  auto f = parse("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 2 >>");
  ASSERT_TRUE(f);
  EXPECT_EQ(3, f->outputCount());
  double in[32] = {0.5}, out[32] = {};
  // C0 + x^N × (C1 − C0) with N 2 at 0.5 gives 0.25 on each of the three outputs.
  f->transform(in, out);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(0.25, out[i]);

  // Without C0 and C1 the function has one output running from 0 to 1; input 2 is clipped to the
  // domain first, giving 1.
  auto d = parse("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  ASSERT_TRUE(d);
  in[0] = 2;  // clipped to the domain
  d->transform(in, out);
  EXPECT_DOUBLE_EQ(1, out[0]);

  auto r = parse("<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /C0 [0] /C1 [1] /N 1 >>");
  ASSERT_TRUE(r);
  in[0] = 1;
  // The Range [0 0.5] clips the output 1 to 0.5.
  r->transform(in, out);
  EXPECT_DOUBLE_EQ(0.5, out[0]);

  std::string c33 = "[";
  for (int i = 0; i < 33; ++i) c33 += " 0";
  c33 += " ]";
  const std::string bad[] = {
    "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 2 >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>",
    "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 /a] /C1 [1 1] /N 1 >>",
    "<< /FunctionType 2 /Domain [0 1] /C0 " + c33 + " /C1 " + c33 + " /N 1 >>",
  };
  // Rejected: a Range pair count unlike the C0 count, a missing N, C0 and C1 of unequal lengths, a
  // C0 longer than the default C1, two inputs, a non-number component, and 33 components.
  for (const std::string& text : bad) EXPECT_FALSE(parse(text)) << text;
}

TEST(StitchingFunctionTest, PicksTheSubFunction) {
  auto f = parse("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                 "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                 "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >> ] >>");
  ASSERT_TRUE(f);
  // Bounds 0.5 splits the domain, and Encode maps each half onto [0, 1]: 0.25 becomes 0.5 in the
  // first function, giving 0.5; 0.75 becomes 0.5 in the second, giving 15; -3 is clipped to 0.
  const EvalCase cases[] = {{0.25, 0, 0.5}, {0.5, 0, 10}, {0.75, 0, 15}, {1, 0, 20}, {-3, 0, 0}};
  for (const EvalCase& c : cases) {
    double in[32] = {c.in0}, out[32] = {};
    f->transform(in, out);
    EXPECT_DOUBLE_EQ(c.out, out[0]) << c.in0;
  }
  EXPECT_EQ(1, f->outputsWritten());

  std::unique_ptr<Function> copy(f->copy());
  f.reset();
  double in[32] = {0.75}, out[32] = {};
  copy->transform(in, out);
  EXPECT_DOUBLE_EQ(15, out[0]);

  // Rejected: Bounds or Encode of the wrong length for the function count, no functions,
  // sub-functions with differing output counts, and a number in place of a function.
  const char* const bad[] = {
    // Bounds and Encode of the wrong lengths, no sub-functions, mismatched outputs.
    "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Functions [ /Identity /Identity ] >>",
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [ /Identity /Identity ] >>",
    "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] /Functions [ ] >>",
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >> ] >>",
    "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ 5 ] >>",
  };
  for (const char* text : bad) EXPECT_FALSE(parse(text)) << text;
}

TEST(StitchingFunctionTest, SelfReferenceStopsAtTheDepthLimit) {
  ObjectTextXref xref;
  // Object 1 lists itself, and 2 and 3 list each other, so parsing must stop at the depth limit
  // rather than recursing.
  ASSERT_TRUE(xref.define(1, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ 1 0 R ] >>"));
  ASSERT_TRUE(xref.define(2, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ 3 0 R ] >>"));
  ASSERT_TRUE(xref.define(3, "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ 2 0 R ] >>"));
  EXPECT_FALSE(parse("1 0 R", &xref));
  EXPECT_FALSE(parse("2 0 R", &xref));

  // A few legitimate levels still parse.
  std::string nested = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
  // Four stitching levels around one exponential function stay under the limit.
  for (int i = 0; i < 4; ++i)
    nested = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ " + nested + " ] >>";
  EXPECT_TRUE(parse(nested));
}

TEST(FunctionTest, CopiesAreIndependent) {
  const char* const texts[] = {
    "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >> stream <00FF>",
    "<< /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [0.8] /N 3 >>",
    "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >> rawstream ({ dup mul })",
  };
  for (const char* text : texts) {
    auto f = parse(text);
    ASSERT_TRUE(f) << text;
    double in[32] = {0.6}, expected[32] = {}, out[32] = {};
    f->transform(in, expected);
    std::unique_ptr<Function> c(f->copy());
    EXPECT_EQ(f->type(), c->type());
    f.reset();
    c->transform(in, out);
    // The copy, used after the original is destroyed, must give the same first output for input
    // 0.6.
    EXPECT_EQ(expected[0], out[0]) << text;
  }
}

}  // namespace
