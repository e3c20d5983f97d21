#include "viewer/control/KeptPrinter.h"

namespace viewctl {

void KeptPrinter::adoptOne(void** slot, void* handle) {
  if (!handle || handle == *slot) return;
  if (*slot) release_(*slot);
  *slot = handle;
}

void KeptPrinter::adopt(void* devMode, void* devNames) {
  adoptOne(&devMode_, devMode);
  adoptOne(&devNames_, devNames);
}

void KeptPrinter::replace(void* devMode, void* devNames) {
  if (devMode_) release_(devMode_);
  if (devNames_) release_(devNames_);
  devMode_ = devMode;
  devNames_ = devNames;
}

void KeptPrinter::completeWith(const std::function<bool(void** devMode, void** devNames)>& askDefault) {
  if (complete()) return;
  void* mode = nullptr;
  void* names = nullptr;
  // The dialog was handed neither kept handle, so one kept alone is still
  // ours to release when the new pair takes its place.
  if (askDefault(&mode, &names)) adopt(mode, names);
}

}  // namespace viewctl
