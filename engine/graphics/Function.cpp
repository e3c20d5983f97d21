// Function evaluation and copies; parsing from PDF objects is in FunctionParse.cpp.

#include "engine/graphics/Function.h"

#include <cmath>
#include <cstring>

Function::Function() {
  memset(domain, 0, sizeof(domain));
  memset(range, 0, sizeof(range));
}

Function::~Function() {}

// Every subclass copy builds a fresh object with its private default constructor, calls this first
// for the shared fields, then copies its own.
void Function::copyBase(const Function& from) {
  m = from.m;
  n = from.n;
  written = from.written;
  memcpy(domain, from.domain, sizeof(domain));
  memcpy(range, from.range, sizeof(range));
  hasRange = from.hasRange;
}

// ---- identity ----

IdentityFunction::IdentityFunction() {
  // All 32 slots count as inputs and outputs, each with domain 0 to 1.
  m = n = written = funcMaxInputs;
  for (int i = 0; i < funcMaxInputs; ++i) {
    domain[i][0] = 0;
    domain[i][1] = 1;
  }
}

void IdentityFunction::transform(const double* in, double* out) {
  for (int i = 0; i < funcMaxOutputs; ++i) out[i] = in[i];
}

// ---- sampled ----

bool SampledFunction::setUp(int nIn, int nOut, const int* sizes, const double (*dom)[2], const double (*enc)[2],
                            const double (*dec)[2], const double (*rng)[2], std::vector<double> samples) {
  // ok is cleared first, so any early return leaves isOk false.
  ok = false;
  // nIn is capped at 16 so the work buffer of 2^nIn corners stays at most 65536 entries.
  if (nIn < 0 || nIn > 16 || nOut < 1 || nOut > funcMaxOutputs) return false;
  m = nIn;
  n = written = nOut;
  hasRange = true;
  // total is nOut times the product of the sizes, checked after each multiply so it cannot
  // overflow; nOut 3 with sizes 2 and 4 gives 24.
  int64_t total = nOut;
  for (int i = 0; i < nIn; ++i) {
    if (sizes[i] < 1) return false;
    size[i] = sizes[i];
    total *= sizes[i];
    if (total > maxSamples) return false;
    domain[i][0] = dom[i][0];
    domain[i][1] = dom[i][1];
    encode[i][0] = enc[i][0];
    encode[i][1] = enc[i][1];
    // Maps the domain interval linearly onto the encode interval; domain 0..1 with encode 0..255
    // gives 255.
    inputMul[i] = (encode[i][1] - encode[i][0]) / (domain[i][1] - domain[i][0]);
  }
  for (int k = 0; k < nOut; ++k) {
    range[k][0] = rng[k][0];
    range[k][1] = rng[k][1];
    decode[k][0] = dec[k][0];
    decode[k][1] = dec[k][1];
  }
  if ((int64_t)samples.size() != total) return false;
  // Outputs vary fastest, then input 0, then input 1; nOut 3 with sizes 2 and 4 gives indexMul 3
  // and 6.
  int64_t mul = nOut;
  for (int i = 0; i < nIn; ++i) {
    indexMul[i] = mul;
    mul *= size[i];
  }
  samplesV = std::move(samples);
  work.assign((size_t)1 << nIn, 0.0);
  ok = true;
  return true;
}

SampledFunction* SampledFunction::fromSamples(int nIn, int nOut, const int* sizes, const double (*dom)[2],
                                              const double (*enc)[2], const double (*dec)[2], const double (*rng)[2],
                                              std::vector<double> samples) {
  SampledFunction* f = new SampledFunction();
  // On success the caller owns the result; on failure it is deleted and null returned.
  if (f->setUp(nIn, nOut, sizes, dom, enc, dec, rng, std::move(samples))) return f;
  delete f;
  return nullptr;
}

Function* SampledFunction::copy() const {
  SampledFunction* f = new SampledFunction();
  f->copyBase(*this);
  memcpy(f->size, size, sizeof(size));
  memcpy(f->encode, encode, sizeof(encode));
  memcpy(f->decode, decode, sizeof(decode));
  memcpy(f->inputMul, inputMul, sizeof(inputMul));
  memcpy(f->indexMul, indexMul, sizeof(indexMul));
  f->bits = bits;
  f->samplesV = samplesV;
  // work is scratch space, so only its size is carried over.
  f->work.assign(work.size(), 0.0);
  f->ok = ok;
  return f;
}

void SampledFunction::transform(const double* in, double* out) {
  int e0[funcMaxInputs], e1[funcMaxInputs];
  double frac[funcMaxInputs];
  for (int i = 0; i < m; ++i) {
    double x = (in[i] - domain[i][0]) * inputMul[i] + encode[i][0];
    // Written so that NaN also lands on 0.
    if (!(x > 0)) x = 0;
    else if (x > size[i] - 1) x = size[i] - 1;
    e0[i] = (int)x;
    // At the last sample the upper neighbour stays on e0, keeping the index inside the table.
    e1[i] = e0[i] + 1 < size[i] ? e0[i] + 1 : e0[i];
    frac[i] = x - e0[i];
  }
  const int corners = 1 << m;
  for (int k = 0; k < n; ++k) {
    // Bit i of j chooses e1 or e0 for input i.
    for (int j = 0; j < corners; ++j) {
      int64_t idx = k;
      for (int i = 0; i < m; ++i) idx += (int64_t)((j >> i) & 1 ? e1[i] : e0[i]) * indexMul[i];
      work[j] = samplesV[(size_t)idx];
    }
    // Each pass blends neighbouring pairs along one input and halves the count; with m = 2, four
    // corners become two, then one.
    for (int i = 0, len = corners; i < m; ++i, len >>= 1) {
      for (int j = 0; j < len / 2; ++j) work[j] = (1 - frac[i]) * work[2 * j] + frac[i] * work[2 * j + 1];
    }
    // The interpolated value is mapped into the decode interval, then clamped to the range.
    double v = decode[k][0] + (decode[k][1] - decode[k][0]) * work[0];
    if (v < range[k][0]) v = range[k][0];
    else if (v > range[k][1]) v = range[k][1];
    out[k] = v;
  }
}

// ---- exponential ----

Function* ExponentialFunction::copy() const {
  ExponentialFunction* f = new ExponentialFunction();
  f->copyBase(*this);
  memcpy(f->c0, c0, sizeof(c0));
  memcpy(f->c1, c1, sizeof(c1));
  f->e = e;
  f->ok = ok;
  return f;
}

void ExponentialFunction::transform(const double* in, double* out) {
  double x = in[0];
  // x is clamped to the domain before pow.
  if (x < domain[0][0]) x = domain[0][0];
  else if (x > domain[0][1]) x = domain[0][1];
  double p = pow(x, e);
  for (int i = 0; i < n; ++i) {
    double v = c0[i] + p * (c1[i] - c0[i]);
    // Outputs are clamped only when a range was given.
    if (hasRange) {
      if (v < range[i][0]) v = range[i][0];
      else if (v > range[i][1]) v = range[i][1];
    }
    out[i] = v;
  }
}

// ---- stitching ----

StitchingFunction::~StitchingFunction() {
  // The stitching function owns its sub-functions.
  for (Function* f : funcs) delete f;
}

Function* StitchingFunction::copy() const {
  StitchingFunction* f = new StitchingFunction();
  f->copyBase(*this);
  // Sub-functions are deep-copied, so each copy frees only its own.
  for (Function* sub : funcs) f->funcs.push_back(sub->copy());
  f->bounds = bounds;
  f->encode = encode;
  f->scale = scale;
  f->ok = ok;
  return f;
}

void StitchingFunction::transform(const double* in, double* out) {
  const int k = (int)funcs.size();
  // With no sub-functions, out is left untouched.
  if (k == 0) return;
  double x = in[0];
  if (x < domain[0][0]) x = domain[0][0];
  else if (x > domain[0][1]) x = domain[0][1];
  int i = 0;
  while (i < k - 1 && !(x < bounds[i + 1])) ++i;
  // The first sub-function's input count is not checked when parsing, so
  // it gets a full, zeroed input buffer rather than one double.
  double t[funcMaxInputs] = {};
  // The offset into the segment, times scale[i], is added to the start of that segment's encode
  // pair.
  t[0] = (x - bounds[i]) * scale[i] + encode[2 * i];
  funcs[i]->transform(t, out);
}
