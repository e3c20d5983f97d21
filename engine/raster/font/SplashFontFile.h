// A loaded font program of the raster font layer, shared by the sized fonts
// made from it.
#pragma once

#include "engine/raster/splash/SplashFont.h"

class GString;

// Identity of a font file; the device derives its own.
class SplashFontFileID {
 public:
  virtual ~SplashFontFileID() = default;
  virtual bool matches(const SplashFontFileID* other) const = 0;
};

class SplashFontFile {
 public:
  SplashFontFile(const SplashFontFile&) = delete;
  SplashFontFile& operator=(const SplashFontFile&) = delete;

  // A new sized font holding one reference to this file.
  virtual SplashFont* makeFont(const double* matrix, const double* textMatrix) = 0;

  SplashFontFileID* id() const { return id_; }
  const GString* fileName() const { return fileName_; }
  bool deletesFile() const { return deleteFile_; }
  int refCount() const { return refCount_; }
  void incRefCnt() { ++refCount_; }
  // Deletes the font file when the count falls to 0.
  void decRefCnt();

 protected:
  // Takes ownership of id and fileName.
  SplashFontFile(SplashFontFileID* id, GString* fileName, bool deleteFile);
  // Deletes the named file when asked to.
  virtual ~SplashFontFile();

 private:
  SplashFontFileID* id_;
  GString* fileName_;
  bool deleteFile_;
  int refCount_ = 0;
};
