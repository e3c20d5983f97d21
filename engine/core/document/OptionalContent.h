#pragma once
// The default optional-content configuration of a document: which groups
// are off, and whether a group or membership dictionary is visible.
#include <vector>

#include "engine/core/object/PdfObject.h"

class XrefTable;

class OptionalContent {
public:
  // From the catalog's OCProperties dictionary (anything else: all on).
  void load(const PdfObject& ocProperties);
  // entry as found (a reference or a dictionary): a group, or a membership
  // dictionary over groups. Anything else is visible.
  bool visible(XrefTable* xref, const PdfObject& entry) const;
  bool groupOff(PdfRef ref) const;

private:
  bool groupVisible(const PdfObject& raw) const;
  bool expressionVisible(XrefTable* xref, const PdfObject& expr, int depth) const;
  std::vector<PdfRef> off_;
};
