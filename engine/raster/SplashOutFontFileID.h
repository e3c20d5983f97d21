// Identity of a font file loaded for the raster device: the reference of
// the font dictionary, and the standard-font substitute it stands for.
#pragma once

#include <string>

#include "engine/raster/font/SplashFontFile.h"

class SplashOutFontFileID : public SplashFontFileID {
 public:
  // embNum, embGen: the embedded program's reference (-1 when none); name:
  // the font's name. They tell apart fonts of direct dictionaries, whose
  // numbers are only positions in their resource dictionary and repeat
  // from page to page.
  SplashOutFontFileID(int num, int gen, int embNum = -1, int embGen = -1, const std::string& name = std::string())
      : num_(num), gen_(gen), embNum_(embNum), embGen_(embGen), name_(name) {}
  // Equal when number and generation are equal (substIndex is not
  // compared), and so are the program reference and the name (always the
  // case for one font dictionary).
  bool matches(const SplashFontFileID* other) const override {
    const SplashOutFontFileID* o = static_cast<const SplashOutFontFileID*>(other);
    return o->num_ == num_ && o->gen_ == gen_ && o->embNum_ == embNum_ && o->embGen_ == embGen_ &&
           o->name_ == name_;
  }
  int num() const { return num_; }
  int gen() const { return gen_; }
  // Index of the standard-font substitute, -1 when none.
  int substIndex() const { return substIndex_; }
  void setSubstIndex(int i) { substIndex_ = i; }

 private:
  int num_, gen_;
  int embNum_, embGen_;
  std::string name_;
  int substIndex_ = -1;
};
