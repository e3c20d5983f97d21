// Functions built from PDF objects.

#include <cmath>

#include "engine/core/stream/Stream.h"
#include "engine/graphics/Function.h"
#include "engine/graphics/GfxObjectUtil.h"

namespace {

// Lets PostScriptFunction::compile read program text straight from a Stream. readChar consumes one
// byte and peekChar looks at the next without consuming it. The stream pointer is held but never
// deleted here.
class StreamCharReader : public PSCharReader {
public:
  explicit StreamCharReader(Stream* s) : str(s) {}
  int readChar() override { return str->readByte(); }
  int peekChar() override { return str->peekByte(); }

private:
  Stream* str;
};

}  // namespace

// Reads the Domain and Range entries for every function type. Domain is required; Range is
// optional and sets hasRange. Each pair of numbers becomes one row, so m and n count pairs. An odd
// trailing number is dropped by the halving: five Domain numbers give m = 2.
bool Function::init(PdfDict* dict) {
  std::vector<double> v;
  ScopedObject obj;
  dict->lookup("Domain", obj.get());
  if (!obj->isArray()) return false;
  // The input limit is checked on the array's element count, before any numbers are read.
  if (obj->arrayCount() / 2 > funcMaxInputs) return false;
  if (!gfxReadNumbers(obj.get(), -1, v)) return false;
  m = (int)v.size() / 2;
  for (int i = 0; i < m; ++i) {
    domain[i][0] = v[2 * i];
    domain[i][1] = v[2 * i + 1];
  }
  // Clears obj so the Range lookup below can reuse it.
  obj.reset();
  dict->lookup("Range", obj.get());
  if (obj->isArray()) {
    if (obj->arrayCount() / 2 > funcMaxOutputs) return false;
    if (!gfxReadNumbers(obj.get(), -1, v)) return false;
    hasRange = true;
    n = (int)v.size() / 2;
    for (int i = 0; i < n; ++i) {
      range[i][0] = v[2 * i];
      range[i][1] = v[2 * i + 1];
    }
  } else {
    // Without Range the output count stays 0. ExponentialFunction later sets it from C0, while
    // SampledFunction and PostScriptFunction refuse to build without a Range.
    hasRange = false;
    n = 0;
  }
  // written starts equal to n. ExponentialFunction and StitchingFunction reassign it after their
  // own parsing.
  written = n;
  return true;
}

// Builds a function from a stream, a dictionary or the name Identity, choosing the subclass by
// FunctionType 0, 2, 3 or 4. depth grows only through StitchingFunction, which passes depth + 1. A
// call with depth equal to funcMaxNesting still parses; one level deeper returns null. Any other
// object, a missing dictionary, a non-integer or unknown type, or a constructor that reports !isOk
// also gives null.
Function* Function::parseObject(PdfObject* obj, int depth) {
  if (depth > funcMaxNesting) return nullptr;
  PdfDict* dict;
  if (obj->isStream()) {
    dict = obj->streamDictValue();
  } else if (obj->isDict()) {
    dict = obj->dictValue();
  } else if (obj->isNameEqual("Identity")) {
    return new IdentityFunction();
  } else {
    return nullptr;
  }
  if (!dict) return nullptr;
  ScopedObject type;
  dict->lookup("FunctionType", type.get());
  if (!type->isInt()) return nullptr;
  Function* f;
  switch (type->intValue()) {
  case 0:
    // Sampled and PostScript functions also get the object itself because they read its stream
    // data; the other two read only the dictionary.
    f = new SampledFunction(obj, dict);
    break;
  case 2:
    f = new ExponentialFunction(dict);
    break;
  case 3:
    f = new StitchingFunction(dict, depth + 1);
    break;
  case 4:
    f = new PostScriptFunction(obj, dict);
    break;
  default:
    return nullptr;
  }
  // Constructors report failure through isOk instead of throwing, so the half-built object is
  // deleted here.
  if (!f->isOk()) {
    delete f;
    return nullptr;
  }
  return f;
}

// ---- sampled ----

SampledFunction::SampledFunction(PdfObject* obj, PdfDict* dict) {
  // Needs a Range, at most 16 inputs and stream data. Each return before setUp leaves the function
  // unfinished.
  if (!init(dict) || !hasRange || m > 16 || !obj->isStream()) return;
  int sizes[funcMaxInputs];
  {
    ScopedObject arr;
    dict->lookup("Size", arr.get());
    // Size must list exactly one integer of at least 1 for each input.
    if (!arr->isArray() || arr->arrayCount() != m) return;
    for (int i = 0; i < m; ++i) {
      ScopedObject item;
      arr->arrayGet(i, item.get());
      if (!item->isInt() || item->intValue() < 1) return;
      sizes[i] = item->intValue();
    }
  }
  {
    ScopedObject b;
    dict->lookup("BitsPerSample", b.get());
    // Limiting bits to 1..32 keeps every shift in readSamples inside a 64-bit buffer.
    if (!b->isInt() || b->intValue() < 1 || b->intValue() > 32) return;
    bits = b->intValue();
  }
  double enc[funcMaxInputs][2], dec[funcMaxOutputs][2];
  std::vector<double> v;
  {
    ScopedObject arr;
    dict->lookup("Encode", arr.get());
    // A custom Encode is used only when it holds exactly 2m numbers. Otherwise each input maps
    // onto 0..Size-1; for example, Size 5 gives [0 4].
    if (arr->isArray() && arr->arrayCount() == 2 * m) {
      if (!gfxReadNumbers(arr.get(), 2 * m, v)) return;
      for (int i = 0; i < m; ++i) {
        enc[i][0] = v[2 * i];
        enc[i][1] = v[2 * i + 1];
      }
    } else {
      for (int i = 0; i < m; ++i) {
        enc[i][0] = 0;
        enc[i][1] = sizes[i] - 1;
      }
    }
  }
  {
    ScopedObject arr;
    dict->lookup("Decode", arr.get());
    // Decode falls back to Range when it is absent or has the wrong length.
    if (arr->isArray() && arr->arrayCount() == 2 * n) {
      if (!gfxReadNumbers(arr.get(), 2 * n, v)) return;
      for (int i = 0; i < n; ++i) {
        dec[i][0] = v[2 * i];
        dec[i][1] = v[2 * i + 1];
      }
    } else {
      for (int i = 0; i < n; ++i) {
        dec[i][0] = range[i][0];
        dec[i][1] = range[i][1];
      }
    }
  }
  // The sample count, checked before any sample is read.
  int64_t total = n;
  // total is n times the product of the sizes, checked after each factor. With n = 3 and sizes 256
  // and 256, it is compared at 768 and then at 196608.
  for (int i = 0; i < m; ++i) {
    total *= sizes[i];
    if (total > maxSamples) return;
  }
  // A Range with fewer than two numbers leaves n at 0, which has no samples to read.
  if (n < 1) return;
  std::vector<double> samples;
  if (!readSamples(obj->streamValue(), total, samples)) return;
  double dom[funcMaxInputs][2], rng[funcMaxOutputs][2];
  for (int i = 0; i < m; ++i) {
    dom[i][0] = domain[i][0];
    dom[i][1] = domain[i][1];
  }
  for (int i = 0; i < n; ++i) {
    rng[i][0] = range[i][0];
    rng[i][1] = range[i][1];
  }
  setUp(m, n, sizes, dom, enc, dec, rng, std::move(samples));
}

// Unpacks count samples packed most-significant-bit first and scales each to 0..1 by dividing by
// 2^bits - 1. With bits = 4 and the byte 0xAB, the samples are 10/15 and 11/15. Returns false if
// the stream ends early; out then keeps only the samples already read.
bool SampledFunction::readSamples(Stream* str, int64_t count, std::vector<double>& out) {
  // For bits = 8 the scale is 1/255; for bits = 32 it is 1/4294967295.
  const double scale = 1.0 / (std::ldexp(1.0, bits) - 1);
  str->rewind();
  uint64_t buf = 0;
  int bufBits = 0;
  bool okRead = true;
  // Grown as data arrives, so a short stream cannot claim a huge array.
  out.clear();
  out.reserve((size_t)std::min<int64_t>(count, 4096));
  for (int64_t i = 0; i < count; ++i) {
    while (bufBits < bits) {
      int c = str->readByte();
      if (c < 0) {
        okRead = false;
        break;
      }
      buf = (buf << 8) | (uint64_t)c;
      bufBits += 8;
    }
    if (!okRead) break;
    bufBits -= bits;
    uint64_t value = (buf >> bufBits) & (((uint64_t)1 << bits) - 1);
    // Drops the bits just consumed. This leaves at most bits-1 pending bits, so refilling adds at
    // most 8 to reach 39 bits, within 64.
    buf &= ((uint64_t)1 << bufBits) - 1;
    out.push_back((double)value * scale);
  }
  str->finish();
  return okRead;
}

// ---- exponential ----

ExponentialFunction::ExponentialFunction(PdfDict* dict) {
  // Takes exactly one input. Its output count comes from C0, or is 1 when C0 is absent.
  if (!init(dict) || m != 1) return;
  std::vector<double> v;
  {
    ScopedObject arr;
    dict->lookup("C0", arr.get());
    if (arr->isArray()) {
      const int len = arr->arrayCount();
      // When Range is present, C0 must have exactly as many entries as Range has pairs.
      if (len > funcMaxOutputs || (hasRange && len != n)) return;
      if (!gfxReadNumbers(arr.get(), len, v)) return;
      n = len;
      for (int i = 0; i < n; ++i) c0[i] = v[i];
    } else {
      // The default C0 of [0] is one value, so it fits only a one-output Range or no Range at all.
      if (hasRange && n != 1) return;
      n = 1;
      c0[0] = 0;
    }
  }
  {
    ScopedObject arr;
    dict->lookup("C1", arr.get());
    if (arr->isArray()) {
      // C1 must match the output count that C0 fixed. The default C1 of [1] again implies a single
      // output.
      if (arr->arrayCount() != n) return;
      if (!gfxReadNumbers(arr.get(), n, v)) return;
      for (int i = 0; i < n; ++i) c1[i] = v[i];
    } else {
      if (n != 1) return;
      c1[0] = 1;
    }
  }
  // n may have been reset from C0, so written is updated to match.
  written = n;
  ScopedObject nObj;
  dict->lookup("N", nObj.get());
  // ok is set only after the exponent N is read, so any failed check above leaves the function
  // rejected.
  if (!nObj->isNumber()) return;
  e = nObj->numberValue();
  ok = true;
}

// ---- stitching ----

StitchingFunction::StitchingFunction(PdfDict* dict, int depth) {
  // Stitching takes one input and splits its domain among the sub-functions listed in Functions.
  if (!init(dict) || m != 1) return;
  {
    ScopedObject arr;
    dict->lookup("Functions", arr.get());
    if (!arr->isArray()) return;
    const int k = arr->arrayCount();
    if (k < 1) return;
    // Only the sub-functions' own outputs get written.
    written = 0;
    for (int i = 0; i < k; ++i) {
      ScopedObject item;
      arr->arrayGet(i, item.get());
      // The same depth is passed on. It already includes this level's increment from parseObject,
      // so each nested stitching level counts once.
      Function* f = Function::parseObject(item.get(), depth);
      if (!f) return;
      funcs.push_back(f);
      // Each sub-function after the first must take one input and give as many outputs as the
      // first.
      if (i > 0 && (f->inputCount() != 1 || f->outputCount() != funcs[0]->outputCount())) return;
      // written becomes the largest outputsWritten among the sub-functions.
      if (f->outputsWritten() > written) written = f->outputsWritten();
    }
  }
  const int k = (int)funcs.size();
  std::vector<double> v;
  // Bounds must hold k-1 numbers. The domain ends are added at both sides, so Domain [0 1] with
  // Bounds [0.5] gives bounds [0 0.5 1].
  if (!gfxLookupNumbers(dict, "Bounds", k - 1, v)) return;
  bounds.resize(k + 1);
  bounds[0] = domain[0][0];
  for (int i = 1; i < k; ++i) bounds[i] = v[i - 1];
  bounds[k] = domain[0][1];
  if (!gfxLookupNumbers(dict, "Encode", 2 * k, encode)) return;
  scale.resize(k);
  for (int i = 0; i < k; ++i)
    scale[i] = bounds[i + 1] == bounds[i] ? 0 : (encode[2 * i + 1] - encode[2 * i]) / (bounds[i + 1] - bounds[i]);
  ok = true;
}

// ---- calculator ----

PostScriptFunction::PostScriptFunction(PdfObject* obj, PdfDict* dict) {
  // Needs a Range and a stream. The stream is rewound before compiling and finished afterwards,
  // whatever compile returns.
  if (!init(dict) || !hasRange || !obj->isStream()) return;
  Stream* str = obj->streamValue();
  str->rewind();
  StreamCharReader reader(str);
  ok = compile(reader);
  str->finish();
}
