/*
 * Gives the map tests fixture paths and a holder that installs fresh engine settings globally,
 * then restores the earlier ones when destroyed.
 */
#include "MapTestSupport.h"

std::string mapFixture(const std::string& relative) { return std::string(PG_TEST_DATA_DIR) + "/maps/" + relative; }

ScopedSettings::ScopedSettings() : settings_(new EngineSettings()), previous_(theEngineSettings) {
  theEngineSettings = settings_.get();
}

ScopedSettings::~ScopedSettings() {
  // The old pointer is restored before the reset, so the global never names freed settings.
  theEngineSettings = previous_;
  settings_.reset();
}

void ScopedSettings::addTestCMapDir() {
  GString coll("Test-Coll"), dir(mapFixture("cmap/Test-Coll").c_str());
  settings_->addCMapDir(&coll, &dir);
}
