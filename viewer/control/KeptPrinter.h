// The printer settings kept from one print command to the next: the
// system's device-mode and device-names memory handles, owned here. A
// handle given up goes back through the release function the platform
// side supplies (GlobalFree on Windows).
#pragma once

#include <functional>

namespace viewctl {

class KeptPrinter {
 public:
  using Release = void (*)(void* handle);
  explicit KeptPrinter(Release release) : release_(release) {}
  KeptPrinter(const KeptPrinter&) = delete;
  KeptPrinter& operator=(const KeptPrinter&) = delete;

  void* devMode() const { return devMode_; }
  void* devNames() const { return devNames_; }
  bool complete() const { return devMode_ && devNames_; }

  // Handles that a print dialog made for itself (it was handed none): each
  // one returned takes the place of the kept one, which is released; a
  // null one leaves the kept one.
  void adopt(void* devMode, void* devNames);
  // Both replaced (copies of the Print Setup choice); the kept ones are
  // released.
  void replace(void* devMode, void* devNames);
  // A quick print without an earlier job: unless both are kept, the
  // default printer's handles that askDefault makes (handed none; false
  // when it has none) are adopted.
  void completeWith(const std::function<bool(void** devMode, void** devNames)>& askDefault);

 private:
  void adoptOne(void** slot, void* handle);

  Release release_;
  void* devMode_ = nullptr;
  void* devNames_ = nullptr;
};

}  // namespace viewctl
