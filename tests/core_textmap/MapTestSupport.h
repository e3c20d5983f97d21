// Helpers shared by the map tests: settings pointed at the fixture folders.
#pragma once

#include <memory>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/base/GString.h"

std::string mapFixture(const std::string& relative);

// A settings object installed as the global one for the life of the holder.
class ScopedSettings {
 public:
  ScopedSettings();
  ~ScopedSettings();
  EngineSettings* get() const { return settings_.get(); }
  EngineSettings* operator->() const { return settings_.get(); }
  // Registers the fixture CMap folder for "Test-Coll".
  void addTestCMapDir();

 private:
  std::unique_ptr<EngineSettings> settings_;
  EngineSettings* previous_;
};

inline GString gs(const char* s) { return GString(s); }
