// Identity of a font file loaded for the raster device: the reference of
// the font dictionary, and the standard-font substitute it stands for.
#pragma once

#include "engine/raster/font/SplashFontFile.h"

class SplashOutFontFileID : public SplashFontFileID {
 public:
  SplashOutFontFileID(int num, int gen) : num_(num), gen_(gen) {}
  // Equal when number and generation are equal (substIndex is not compared).
  bool matches(const SplashFontFileID* other) const override {
    const SplashOutFontFileID* o = static_cast<const SplashOutFontFileID*>(other);
    return o->num_ == num_ && o->gen_ == gen_;
  }
  int num() const { return num_; }
  int gen() const { return gen_; }
  // Index of the standard-font substitute, -1 when none.
  int substIndex() const { return substIndex_; }
  void setSubstIndex(int i) { substIndex_ = i; }

 private:
  int num_, gen_;
  int substIndex_ = -1;
};
