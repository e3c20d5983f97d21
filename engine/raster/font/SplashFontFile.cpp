/*
 * Owns a font file's id and name, removes the named disk file when asked, and deletes itself once
 * its reference count falls to zero or below.
 */
#include "engine/raster/font/SplashFontFile.h"

#include <cstdio>

#include "engine/core/base/GString.h"

SplashFontFile::SplashFontFile(SplashFontFileID* id, GString* fileName, bool deleteFile)
    : id_(id), fileName_(fileName), deleteFile_(deleteFile) {}

SplashFontFile::~SplashFontFile() {
  if (deleteFile_ && fileName_) std::remove(fileName_->cString());
  delete fileName_;
  delete id_;
}

void SplashFontFile::decRefCnt() {
  if (--refCount_ <= 0) delete this;
}
