// The document outline (bookmarks), read lazily: the top level when the
// document opens, each entry's children when asked.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object/PdfObject.h"

class XrefTable;
class AnnotLinkAction;
class PtrList;

class OutlineEntry {
 public:
  OutlineEntry(const PdfObject* dict, XrefTable* xref);
  OutlineEntry(const OutlineEntry&) = delete;
  OutlineEntry& operator=(const OutlineEntry&) = delete;
  ~OutlineEntry();

  // A list (possibly empty) of new entries from first to last along the
  // "Next" chain; loops end the list.
  static PtrList* readItemList(const PdfObject* first, const PdfObject* last, XrefTable* xref);

  void openChildren();
  void closeChildren();

  const uint32_t* title() const { return title_.data(); }
  int titleLength() const { return (int)title_.size(); }
  AnnotLinkAction* action() const { return action_; }
  bool isOpen() const { return open_; }
  bool hasKids() const { return first_.isRef(); }
  // Null until openChildren.
  PtrList* kids() const { return kids_; }

 private:
  XrefTable* xref_;
  std::vector<uint32_t> title_;
  AnnotLinkAction* action_ = nullptr;
  PdfObject first_, last_, next_;
  bool open_ = false;
  PtrList* kids_ = nullptr;
};

class OutlineTree {
 public:
  OutlineTree(const PdfObject* outlines, XrefTable* xref);
  OutlineTree(const OutlineTree&) = delete;
  OutlineTree& operator=(const OutlineTree&) = delete;
  ~OutlineTree();
  // Top-level entries, or null when the document has no outline.
  PtrList* items() const { return items_; }

 private:
  PtrList* items_ = nullptr;
};
