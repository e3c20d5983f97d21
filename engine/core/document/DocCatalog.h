// The document catalog: the pages (made when first asked for, found down
// the page tree by its counts or through the hint table of a linearized
// file), named destinations, the base URI, the open action, page labels and
// the optional-content usage mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/document/OptionalContent.h"
#include "engine/core/object/PdfObject.h"

class XrefTable;
class PdfPage;
class PageAttributes;
class LinkDestination;
class GString;

class DocCatalog {
 public:
  explicit DocCatalog(XrefTable* xref);
  DocCatalog(const DocCatalog&) = delete;
  DocCatalog& operator=(const DocCatalog&) = delete;
  ~DocCatalog();

  bool isOk() const { return ok_; }
  // Why the catalog is not ok: what failed and where.
  const std::string& failureText() const { return failure_; }
  int pageCount() const { return pageCount_; }
  // With no page: whether the page tree names any (a count or kids), and
  // why none came of it ("none of its 1 kid is a page: object 3 is not a
  // dictionary").
  bool treeNamesPages() const { return namedPages_ > 0 || skippedKids_ > 0; }
  std::string noPagesText() const;
  // 1-based; null outside 1..pageCount.
  PdfPage* pageAt(int n);
  // The reference of page n (number -1 when it had none).
  PdfRef pageRef(int n) const;
  // 1-based page whose page object is (num, gen), or 0.
  int findPage(int num, int gen) const;
  // A new destination the caller deletes, or null.
  LinkDestination* findDest(const GString* name);
  // The value under key in a name tree (fetched), or a null object.
  PdfObject* findInNameTree(const PdfObject* node, const GString* key, PdfObject* out);

  const GString* baseURI() const { return baseUri_; }
  const PdfObject* dests() const { return &dests_; }
  const PdfObject* nameTreeDests() const { return &nameTree_; }
  const PdfObject* metadata() const { return &metadata_; }
  const PdfObject* structTreeRoot() const { return &structTreeRoot_; }
  const PdfObject* outlines() const { return &outlines_; }
  const PdfObject* acroForm() const { return &acroForm_; }
  const PdfObject* openAction() const { return &openAction_; }
  const PdfObject* pageLabels() const { return &pageLabels_; }
  const PdfObject* perms() const { return &perms_; }
  // A page drew and kept its annotation list (for hit tests). Only the
  // kKeptAnnotLists pages drawn last keep theirs; an older page's list is
  // dropped (built again when a hit test needs it), so that paging through
  // a long document does not keep a list for every page seen.
  static constexpr size_t kKeptAnnotLists = 32;
  void annotListKept(PdfPage* page);
  size_t keptAnnotLists() const { return withAnnots_.size(); }

  // Bits 1 View, 2 Print, 4 Export that no optional-content group turns off.
  int optionalContentUsage() const { return ocUsage_; }
  // The default configuration: groups that are off stay hidden on every device.
  const OptionalContent* optionalContent() const { return &oc_; }

 private:
  // Walks the catalog's page tree into the page arrays; false when broken.
  bool readPages(const PdfObject* catalog);
  // Sets up finding pages down the tree by their counts; false when the
  // root's count cannot be trusted for that (the walk then reads the tree).
  bool startTreeByCounts(const PdfObject* pagesRoot);
  // Makes page n (1-based) and the pages met on the way down; false when
  // the tree does not hold what its counts say.
  bool makeFromTree(int n);
  // Gives up finding pages by counts: the walk reads the whole tree.
  void walkWholeTree();
  int readPageTree(const PdfObject* node, const PageAttributes* parentAttrs, int start,
                   std::vector<uint8_t>* visited, int depth);
  PdfObject* findInNameTreeAt(const PdfObject* node, const GString* key, PdfObject* out, int depth,
                              std::vector<int>* visited);

  XrefTable* xref_;
  std::vector<PdfPage*> pages_;
  std::vector<PdfRef> pageRefs_;
  // Pages given out before the walk replaced the arrays: callers may still
  // hold them, so they live as long as the catalog.
  std::vector<PdfPage*> retired_;
  // Pages holding an annotation list, the last drawn at the back.
  std::deque<PdfPage*> withAnnots_;
  int pageCount_ = 0;
  bool ok_ = true;
  std::string failure_;
  // What the walk met besides pages: the root's Count, the kids that were
  // neither a page nor a node, and the first of them in words.
  double namedPages_ = 0;
  int skippedKids_ = 0;
  std::string firstSkipped_;
  void noteSkippedKid(const PdfObject& raw, const PdfObject& kid, bool metBefore);
  bool lazy_ = false;

  // Finding pages by counts: for each tree node met (by object number; the
  // root by its own, or -1 when written inline) its kids, what it passes
  // down, and how far its kids have been read.
  struct ChildNode {
    int key, start, count;
  };
  struct NodeScan {
    NodeScan() { kids.makeNull(); }
    NodeScan(const NodeScan&) = delete;
    NodeScan& operator=(const NodeScan&) = delete;
    ~NodeScan() { kids.release(); }
    PdfObject kids;
    std::unique_ptr<PageAttributes> attrs;
    int nextKid = 0, nextPage = 0, limit = 0, depth = 0;
    std::vector<ChildNode> children;
  };
  // The scan of node (fetched), new unless key was met before (then null).
  NodeScan* startNode(int key, const PdfObject* node, const NodeScan* parent, int start, int count);
  bool byCounts_ = false;
  int rootNum_ = -1;
  std::unordered_map<int, NodeScan> scans_;
  std::vector<uint8_t> badPage_;  // pages that were found but are not usable
  PdfObject dests_, nameTree_;
  GString* baseUri_ = nullptr;
  PdfObject metadata_, structTreeRoot_, outlines_, acroForm_, openAction_, pageLabels_, perms_;
  int ocUsage_ = 7;
  OptionalContent oc_;
};
