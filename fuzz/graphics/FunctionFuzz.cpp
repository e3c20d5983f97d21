// Function parsing and evaluation from object text.

#include <memory>

#include "engine/graphics/Function.h"
#include "fuzz/graphics/FuzzObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzObjects objs(data, size);
  if (!objs.isOk()) return 0;
  // A null result ends the run when the object does not parse as a function.
  std::unique_ptr<Function> f(Function::parseObject(objs.get()));
  if (!f) return 0;
  // The copy is evaluated alongside the original, so copied state is exercised too.
  std::unique_ptr<Function> copy(f->copy());
  const double probes[] = {0, 0.5, 1, -1, 1e30, -1e30};
  for (double p : probes) {
    double in[funcMaxInputs], out[funcMaxOutputs];
    // Every input slot gets the probe, so values such as ±1e30 fall far outside usual domains.
    for (int i = 0; i < funcMaxInputs; ++i) in[i] = p;
    f->transform(in, out);
    copy->transform(in, out);
  }
  return 0;
}
