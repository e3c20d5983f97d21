#pragma once
// Tiling and shading patterns.

#include "engine/core/object/PdfObject.h"

class GfxShading;

class GfxPattern {
public:
  explicit GfxPattern(int type) : patternType(type) {}
  virtual ~GfxPattern();
  virtual GfxPattern* copy() const = 0;

  // Null for anything that is not a well-formed pattern.
  static GfxPattern* parseObject(PdfObject* obj, int depth = 0);

  int type() const { return patternType; }

private:
  int patternType;
};

class GfxTilingPattern : public GfxPattern {
public:
  ~GfxTilingPattern() override;
  GfxPattern* copy() const override;
  // obj must be a stream; it is kept (as a copy) as the content stream.
  static GfxTilingPattern* parse(PdfObject* obj);

  int paintType = 1;
  int tilingType = 1;
  double bbox[4] = {0, 0, 1, 1};
  double xStep = 1, yStep = 1;
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  // The Resources dictionary, or a null object.
  PdfObject* resources() { return &resourcesObj; }
  PdfObject* contentStream() { return &streamObj; }

private:
  GfxTilingPattern() : GfxPattern(1) {}
  PdfObject resourcesObj;
  PdfObject streamObj;
};

class GfxShadingPattern : public GfxPattern {
public:
  // Takes the shading.
  explicit GfxShadingPattern(GfxShading* shading) : GfxPattern(2), shading(shading) {}
  ~GfxShadingPattern() override;
  GfxPattern* copy() const override;
  static GfxShadingPattern* parse(PdfObject* obj, int depth);

  GfxShading* getShading() const { return shading; }
  double matrix[6] = {1, 0, 0, 1, 0, 0};

private:
  GfxShading* shading;
};
