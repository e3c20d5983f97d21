#pragma once
// PDF functions: m inputs to n outputs, used by tint transforms, shadings,
// transfer functions and soft masks.

#include <memory>
#include <string>
#include <vector>

class PdfObject;
class PdfDict;
class Stream;

constexpr int funcMaxInputs = 32;
constexpr int funcMaxOutputs = 32;
// Functions nest through stitching functions (and reach colour spaces and
// shadings); a file can make them refer to themselves.
constexpr int funcMaxNesting = 8;

class Function {
public:
  Function();
  virtual ~Function();
  virtual Function* copy() const = 0;
  virtual int type() const = 0;
  // Reads inputCount() inputs and writes outputsWritten() outputs; callers
  // pass buffers of funcMaxInputs and funcMaxOutputs doubles.
  virtual void transform(const double* in, double* out) = 0;
  virtual bool isOk() const = 0;

  // Null for anything that is not a well-formed function. depth counts the
  // enclosing functions and colour spaces.
  static Function* parseObject(PdfObject* obj, int depth = 0);

  int inputCount() const { return m; }
  int outputCount() const { return n; }
  // How many outputs transform writes: n, except for the identity (32) and
  // stitching functions (their sub-functions' count).
  int outputsWritten() const { return written; }
  double domainMin(int i) const { return domain[i][0]; }
  double domainMax(int i) const { return domain[i][1]; }
  double rangeMin(int i) const { return range[i][0]; }
  double rangeMax(int i) const { return range[i][1]; }
  bool hasRangeFlag() const { return hasRange; }

protected:
  bool init(PdfDict* dict);
  void copyBase(const Function& from);

  int m = 0, n = 0;
  int written = 0;
  double domain[funcMaxInputs][2];
  double range[funcMaxOutputs][2];
  bool hasRange = false;
};

class IdentityFunction : public Function {
public:
  IdentityFunction();
  Function* copy() const override { return new IdentityFunction(); }
  int type() const override { return -1; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return true; }
};

class SampledFunction : public Function {
public:
  // Samples beyond this many are refused (8 bytes each once decoded; the
  // program runs in a 32-bit address space).
  static constexpr int64_t maxSamples = 1 << 24;

  SampledFunction(PdfObject* obj, PdfDict* dict);
  Function* copy() const override;
  int type() const override { return 0; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  int sampleSize(int i) const { return size[i]; }
  double encodeMin(int i) const { return encode[i][0]; }
  double encodeMax(int i) const { return encode[i][1]; }
  double decodeMin(int i) const { return decode[i][0]; }
  double decodeMax(int i) const { return decode[i][1]; }
  int bitsPerSample() const { return bits; }
  const std::vector<double>& samples() const { return samplesV; }

  // Builds from parsed parameters and raw sample values already scaled to
  // 0..1; used by the stream parser and by tests.
  bool setUp(int nIn, int nOut, const int* sizes, const double (*dom)[2], const double (*enc)[2],
             const double (*dec)[2], const double (*rng)[2], std::vector<double> samples);
  // As setUp, on a new function; null when the parameters do not fit.
  static SampledFunction* fromSamples(int nIn, int nOut, const int* sizes, const double (*dom)[2],
                                      const double (*enc)[2], const double (*dec)[2], const double (*rng)[2],
                                      std::vector<double> samples);

private:
  SampledFunction() = default;
  bool readSamples(Stream* str, int64_t count, std::vector<double>& out);

  int size[funcMaxInputs] = {};
  double encode[funcMaxInputs][2] = {};
  double decode[funcMaxOutputs][2] = {};
  double inputMul[funcMaxInputs] = {};
  int64_t indexMul[funcMaxInputs] = {};
  int bits = 0;
  std::vector<double> samplesV;
  std::vector<double> work;
  bool ok = false;
};

class ExponentialFunction : public Function {
public:
  explicit ExponentialFunction(PdfDict* dict);
  Function* copy() const override;
  int type() const override { return 2; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  const double* c0Values() const { return c0; }
  const double* c1Values() const { return c1; }
  double exponent() const { return e; }

private:
  ExponentialFunction() = default;
  double c0[funcMaxOutputs] = {};
  double c1[funcMaxOutputs] = {};
  double e = 1;
  bool ok = false;
};

class StitchingFunction : public Function {
public:
  StitchingFunction(PdfDict* dict, int depth);
  ~StitchingFunction() override;
  Function* copy() const override;
  int type() const override { return 3; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  int functionCount() const { return (int)funcs.size(); }
  Function* function(int i) const { return funcs[i]; }
  const std::vector<double>& boundsValues() const { return bounds; }
  const std::vector<double>& encodeValues() const { return encode; }
  const std::vector<double>& scaleValues() const { return scale; }

private:
  StitchingFunction() = default;
  std::vector<Function*> funcs;
  std::vector<double> bounds;  // k + 1
  std::vector<double> encode;  // 2k
  std::vector<double> scale;   // k
  bool ok = false;
};

// Operand stack of the calculator.
class PSFunctionStack {
public:
  static constexpr int size = 100;
  enum Type { tBool = 0, tInt = 1, tReal = 2 };

  void pushBool(bool b);
  void pushInt(int i);
  void pushReal(double r);
  bool popBool();
  int popInt();
  double popNum();
  void pop() {
    if (sp < size) ++sp;
  }
  bool empty() const { return sp == size; }
  int count() const { return size - sp; }
  bool topIsInt() const { return sp < size && stack[sp].type == tInt; }
  bool topIsReal() const { return sp < size && stack[sp].type == tReal; }
  bool topTwoAreInts() const { return sp < size - 1 && stack[sp].type == tInt && stack[sp + 1].type == tInt; }
  bool topTwoAreNums() const {
    return sp < size - 1 && stack[sp].type != tBool && stack[sp + 1].type != tBool;
  }
  // Integers and reals holding whole numbers in the int range (what floor,
  // ceiling, round and truncate leave, or a literal such as 2.0): the
  // integer operators take both as the integers they hold.
  bool topIsWhole() const { return sp < size && isWhole(stack[sp]); }
  bool topTwoAreWhole() const { return sp < size - 1 && isWhole(stack[sp]) && isWhole(stack[sp + 1]); }
  // As popInt, with a whole real taken as its integer.
  int popWhole();
  // Entry i below the top (0 is the top); only for i < count().
  Type typeAt(int i) const { return stack[sp + i].type; }
  double numAt(int i) const { return stack[sp + i].type == tReal ? stack[sp + i].real : stack[sp + i].intg; }
  int intAt(int i) const { return stack[sp + i].intg; }
  void copy(int n);
  void roll(int n, int j);
  void index(int i);

private:
  struct Entry {
    Type type;
    int intg;  // integers and booleans
    double real;
  };
  bool checkOverflow(int n = 1) const { return sp >= n; }
  static bool isWhole(const Entry& e) {
    return e.type == tInt ||
           (e.type == tReal && e.real >= -2147483648.0 && e.real <= 2147483647.0 && e.real == (double)(int)e.real);
  }
  Entry stack[size];
  int sp = size;
};

// Source of the calculator's program text.
class PSCharReader {
public:
  virtual ~PSCharReader() {}
  virtual int readChar() = 0;  // -1 at the end
  virtual int peekChar() = 0;
};

class PostScriptFunction : public Function {
public:
  // Brace nesting beyond this depth makes the program fail.
  static constexpr int maxBlockNesting = 100;
  // Programs longer than this (text or code entries) fail rather than
  // exhaust memory.
  static constexpr size_t maxProgramSize = 1 << 20;

  PostScriptFunction(PdfObject* obj, PdfDict* dict);
  Function* copy() const override;
  int type() const override { return 4; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  const std::string& sourceText() const { return source; }

  // A calculator with m inputs and n outputs (ranges given as 2n numbers)
  // compiled from program text; null when the text does not parse.
  static PostScriptFunction* fromText(int nIn, const double (*dom)[2], int nOut, const double (*rng)[2],
                                      const std::string& text);
  // Runs the compiled program on a stack (for tests and transform).
  void run(PSFunctionStack& stack) const { execute(stack, 0, 0); }

  enum CodeType { cInt = 1, cReal = 2, cOp = 3, cBlock = 4 };
  struct Code {
    int type;
    int intg;  // integer value, operator number or code index
    double real;
  };
  // Program text split into tokens as the compiler reads it (comments
  // dropped), up to the end of the text.
  static std::vector<std::string> tokens(const std::string& text);
  // Whether the compiler takes a token as a number, and its entry (cInt or
  // cReal with the value it computes with).
  static bool numberEntry(const std::string& tok, Code* entry);

private:
  PostScriptFunction() = default;
  bool compile(PSCharReader& reader);
  bool readToken(PSCharReader& reader, std::string& tok);
  bool parseCode(PSCharReader& reader, int& codePtr, int nesting);
  bool addCode(int& codePtr, const Code& c);
  void execute(PSFunctionStack& stack, int codePtr, int nesting) const;

  std::string source;
  std::vector<Code> code;
  bool ok = false;
};
