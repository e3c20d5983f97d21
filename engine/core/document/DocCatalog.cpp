/*
 * Reads the document catalog: the list of pages, named destinations and the catalog entries kept
 * for later use. Pages come one of three ways. A linearized, unmodified file sizes its slots from
 * the linearization and fetches each page in pageAt. Otherwise the tree is descended by each
 * node's Count to reach a requested page without reading the rest (startTreeByCounts,
 * makeFromTree). A full walk (readPages, readPageTree) is used when the counts cannot be used and
 * takes over when either of the other ways finds the tree disagreeing with it. pages_ and
 * pageRefs_ are indexed by page number minus one.
 */
#include "engine/core/document/DocCatalog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/document/LinkAction.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/base/GString.h"

namespace {

// Page trees and name trees deeper than this are treated as broken.
const int kMaxTreeDepth = 64;

enum class KidKind { page, node, other };

// What a kid of a Pages node is; the walk and the search by counts agree.
// Kinds by what a node holds, so that a wrong or missing Type does not lose
// the document: Kids make a tree node; Contents or MediaBox (or the Type)
// without Kids make a page; anything else, and kids whose objects are
// missing, are skipped.
KidKind kidKind(const PdfObject& kid) {
  if (!kid.isDict())
    return KidKind::other;
  auto holds = [&kid](const char* key) {
    PdfObject v;
    kid.dictLookupRaw(key, &v);
    bool present = !v.isNull();
    v.release();
    return present;
  };
  PdfObject grandKids;
  // Kids is checked before any page test, so a dictionary with both Kids and Type Page counts as a
  // node.
  kid.dictLookup("Kids", &grandKids);
  bool isNode = grandKids.isArray();
  grandKids.release();
  if (isNode)
    return KidKind::node;
  if (kid.isDictOfType("Page") || holds("Contents") || holds("MediaBox"))
    return KidKind::page;
  return KidKind::other;
}

}  // namespace

DocCatalog::DocCatalog(XrefTable* xref) : xref_(xref) {
  // Every object member is made null first, so the destructor can release all of them even when
  // construction returns early.
  dests_.makeNull();
  nameTree_.makeNull();
  metadata_.makeNull();
  structTreeRoot_.makeNull();
  outlines_.makeNull();
  acroForm_.makeNull();
  openAction_.makeNull();
  pageLabels_.makeNull();
  perms_.makeNull();

  PdfObject catalog;
  xref->fetch(xref->rootNum(), xref->rootGen(), &catalog);
  if (!catalog.isDict()) {
    catalog.release();
    ok_ = false;
    failure_ = "the catalog (object " + std::to_string(xref->rootNum()) + ") is not a dictionary";
    return;
  }

  // The slots are left empty here and filled one by one in pageAt from the linearization's page
  // object numbers.
  if (xref->isLinearized() && !xref->isModified()) {
    lazy_ = true;
    pageCount_ = xref->linearizedPageCount();
    pages_.assign((size_t)pageCount_, nullptr);
    pageRefs_.assign((size_t)pageCount_, PdfRef{-1, -1});
  } else {
    // Pages are found down the tree when asked for. The first one is made
    // now, so that a table or tree that cannot give it fails the opening
    // (and a bad first page fails it as the walk would).
    PdfObject root, rootRef;
    catalog.dictLookup("Pages", &root);
    catalog.dictLookupRaw("Pages", &rootRef);
    // -1 marks a Pages dictionary written inline; it is still the key of the root's scan in
    // scans_.
    rootNum_ = rootRef.isRef() ? rootRef.refNumber() : -1;
    bool byCounts = startTreeByCounts(&root);
    root.release();
    rootRef.release();
    // Clearing byCounts makes the full walk below run, and only that walk's failure fails the
    // opening.
    if (byCounts && (!makeFromTree(1) || !pages_[0])) {
      byCounts_ = byCounts = false;
      scans_.clear();
      badPage_.clear();
    }
    if (!byCounts && !readPages(&catalog)) {
      catalog.release();
      ok_ = false;
      return;
    }
  }

  catalog.dictLookup("Dests", &dests_);
  PdfObject names;
  catalog.dictLookup("Names", &names);
  if (names.isDict())
    names.dictLookup("Dests", &nameTree_);
  names.release();
  catalog.dictLookup("OpenAction", &openAction_);
  PdfObject uri;
  catalog.dictLookup("URI", &uri);
  if (uri.isDict()) {
    PdfObject base;
    uri.dictLookup("Base", &base);
    // baseUri_ is set only when URI's Base is a string.
    if (base.isString())
      baseUri_ = new GString(*base.stringValue());
    base.release();
  }
  uri.release();
  catalog.dictLookup("Metadata", &metadata_);
  catalog.dictLookup("StructTreeRoot", &structTreeRoot_);
  catalog.dictLookup("Outlines", &outlines_);
  catalog.dictLookup("AcroForm", &acroForm_);
  catalog.dictLookup("PageLabels", &pageLabels_);
  catalog.dictLookup("Perms", &perms_);

  PdfObject ocProps, ocgs;
  catalog.dictLookup("OCProperties", &ocProps);
  if (ocProps.isDict())
    ocProps.dictLookup("OCGs", &ocgs);
  // Clears bit 1 (view), 2 (print) or 4 (export) of ocUsage_ when some group's Usage turns that
  // category OFF. Only the first of View, Print and Export that a Usage dictionary holds is
  // examined.
  for (int i = 0; i < ocgs.arrayCount(); ++i) {
    PdfObject ocg, usage, sub, state;
    ocgs.arrayGet(i, &ocg);
    if (ocg.isDictOfType("OCG") && ocg.dictLookup("Usage", &usage) && usage.isDict()) {
      const PdfDict* u = usage.dictValue();
      if (u->find("View")) {
        usage.dictLookup("View", &sub);
        if (sub.isDict() && sub.dictLookup("ViewState", &state) && state.isNameEqual("OFF"))
          ocUsage_ &= ~1;
      } else if (u->find("Print")) {
        usage.dictLookup("Print", &sub);
        if (sub.isDict() && sub.dictLookup("PrintState", &state) && state.isNameEqual("OFF"))
          ocUsage_ &= ~2;
      } else if (u->find("Export")) {
        usage.dictLookup("Export", &sub);
        if (sub.isDict() && sub.dictLookup("ExportState", &state) && state.isNameEqual("OFF"))
          ocUsage_ &= ~4;
      }
    }
    // The four objects are reused on the next pass, so each is released every time round.
    ocg.release();
    usage.release();
    sub.release();
    state.release();
  }
  ocgs.release();
  oc_.load(ocProps);
  ocProps.release();
  catalog.release();
}

DocCatalog::~DocCatalog() {
  for (PdfPage* p : pages_)
    delete p;
  for (PdfPage* p : retired_)
    delete p;
  dests_.release();
  nameTree_.release();
  delete baseUri_;
  metadata_.release();
  structTreeRoot_.release();
  outlines_.release();
  acroForm_.release();
  openAction_.release();
  pageLabels_.release();
  perms_.release();
}

bool DocCatalog::readPages(const PdfObject* catalog) {
  // Pages made before are kept in retired_ and deleted only by the destructor, so pointers that
  // pageAt returned earlier stay valid after a re-read.
  for (PdfPage* p : pages_)
    if (p)
      retired_.push_back(p);
  pages_.clear();
  pageRefs_.clear();
  pageCount_ = 0;
  namedPages_ = 0;
  skippedKids_ = 0;
  firstSkipped_.clear();
  PdfObject pages, count;
  catalog->dictLookup("Pages", &pages);
  if (pages.isDict())
    pages.dictLookup("Count", &count);
  if (!pages.isDict() || !count.isNumber()) {
    count.release();
    pages.release();
    failure_ = "the catalog's Pages is not a dictionary with a Count";
    return false;
  }
  // Capacity only; the walk decides the real count. A hostile Count must
  // not size anything.
  double c = count.numberValue();
  // Kept only for the text noPagesText builds.
  namedPages_ = c;
  count.release();
  if (c > 0 && c < 65536)
    pages_.reserve((size_t)c);
  // One byte per object number in the table. The root is marked first, so a kid that refers back
  // to it is skipped as listed twice.
  std::vector<uint8_t> visited((size_t)xref_->entryCount(), 0);
  PdfObject rootRef;
  catalog->dictLookupRaw("Pages", &rootRef);
  if (rootRef.isRef() && rootRef.refNumber() >= 0 && rootRef.refNumber() < xref_->entryCount())
    visited[(size_t)rootRef.refNumber()] = 1;
  rootRef.release();
  int n = readPageTree(&pages, nullptr, 0, &visited, 0);
  pages.release();
  // A failed walk leaves no pages and makes the catalog fail.
  pageCount_ = n < 0 ? 0 : n;
  return n >= 0;
}

int DocCatalog::readPageTree(const PdfObject* node, const PageAttributes* parentAttrs, int start,
                             std::vector<uint8_t>* visited, int depth) {
  // Inherited attributes for this node's pages. Each page gets its own PageAttributes built on
  // this one, which is deleted when the node is done.
  PageAttributes* attrs = new PageAttributes(parentAttrs, node);
  PdfObject kids;
  node->dictLookup("Kids", &kids);
  // For any node other than the root, kidKind has already found an array of Kids before sending it
  // here, so only the root or too deep a node fails this test.
  if (!kids.isArray() || depth > kMaxTreeDepth) {
    kids.release();
    delete attrs;
    ok_ = false;
    failure_ = depth > kMaxTreeDepth ? "the page tree is more than " + std::to_string(kMaxTreeDepth) + " levels deep"
                                     : std::string("the page tree's root has no Kids array");
    return -1;
  }
  int next = start;
  // next becomes -1 when a page or a subtree fails, which ends this loop and every loop above it.
  for (int i = 0; i < kids.arrayCount() && next >= 0; ++i) {
    PdfObject raw, kid;
    kids.arrayGetRaw(i, &raw);
    // A kid met before, through a loop or a second listing, is skipped and noted. Kids written
    // inline and numbers outside the table are not tracked.
    if (raw.isRef() && raw.refNumber() >= 0 && raw.refNumber() < (int)visited->size()) {
      uint8_t& seen = (*visited)[(size_t)raw.refNumber()];
      if (seen) {
        noteSkippedKid(raw, raw, true);
        raw.release();
        continue;
      }
      seen = 1;
    }
    kids.arrayGet(i, &kid);
    KidKind kind = kidKind(kid);
    if (kind == KidKind::page) {
      PdfPage* page = new PdfPage(xref_, next + 1, &kid, new PageAttributes(attrs, &kid));
      if (!page->isOk()) {
        delete page;
        ok_ = false;
        failure_ = "page " + std::to_string(next + 1) +
                   (raw.isRef() ? " (object " + std::to_string(raw.refNumber()) + ")" : std::string()) +
                   " has a Contents or Annots entry of an unusable kind";
        // One unusable page fails the whole walk instead of being skipped.
        next = -1;
      } else {
        pages_.push_back(page);
        pageRefs_.push_back(raw.isRef() ? raw.refValue() : PdfRef{-1, -1});
        ++next;
      }
    } else if (kind == KidKind::node) {
      // The subtree numbers its pages from next and returns the number after its last page, or -1.
      next = readPageTree(&kid, attrs, next, visited, depth + 1);
    } else {
      noteSkippedKid(raw, kid, false);
    }
    raw.release();
    kid.release();
  }
  kids.release();
  delete attrs;
  return next;
}

void DocCatalog::noteSkippedKid(const PdfObject& raw, const PdfObject& kid, bool metBefore) {
  // Every skipped kid is counted, but only the first is described.
  if (skippedKids_++ > 0)
    return;
  std::string what = raw.isRef() ? "object " + std::to_string(raw.refNumber()) : std::string("a kid written inline");
  if (metBefore)
    firstSkipped_ = what + " is listed twice";
  else if (kid.isNull())
    firstSkipped_ = what + " is missing";
  else if (!kid.isDict())
    firstSkipped_ = what + " is not a dictionary";
  else
    firstSkipped_ = what + " is neither a page nor a node of pages";
}

std::string DocCatalog::noPagesText() const {
  if (lazy_)
    return "the linearization names no page";
  std::string text = "the page tree ";
  // namedPages_ is the Count as a double. The range drops counts below 1 and keeps the cast to
  // int64_t meaningful. For example, Count 3 with no usable kid gives "the page tree names 3
  // pages, but holds none".
  const bool named = namedPages_ >= 1 && namedPages_ < 1e15;
  if (named)
    text += "names " + std::to_string((int64_t)namedPages_) + (namedPages_ < 2 ? " page, but " : " pages, but ");
  if (skippedKids_ == 0)
    return text + (named ? "holds none" : "holds no page");
  if (skippedKids_ == 1)
    return text + "none of its kids is a usable page: " + firstSkipped_;
  return text + "none of its " + std::to_string(skippedKids_) + " kids is a usable page (the first: " + firstSkipped_ +
         ")";
}

bool DocCatalog::startTreeByCounts(const PdfObject* root) {
  if (!root->isDict())
    return false;
  PdfObject count;
  root->dictLookup("Count", &count);
  // Every page is an object of its own, so a count beyond the table's size
  // is a lie; the walk then finds what is there.
  bool usable = count.isInt() && count.intValue() >= 1 && count.intValue() <= xref_->entryCount();
  int n = usable ? count.intValue() : 0;
  count.release();
  // The root's scan is keyed by rootNum_, which is where makeFromTree starts looking.
  if (!usable || !startNode(rootNum_, root, nullptr, 0, n)) {
    scans_.clear();
    return false;
  }
  byCounts_ = true;
  pageCount_ = n;
  // All n slots start empty; pages are made as requests reach them.
  pages_.assign((size_t)n, nullptr);
  pageRefs_.assign((size_t)n, PdfRef{-1, -1});
  badPage_.assign((size_t)n, 0);
  return true;
}

DocCatalog::NodeScan* DocCatalog::startNode(int key, const PdfObject* node, const NodeScan* parent, int start,
                                            int count) {
  // A key that already has a scan is refused, which stops a node reached twice from being
  // descended again.
  if ((parent && parent->depth >= kMaxTreeDepth) || scans_.count(key))
    return nullptr;
  NodeScan& scan = scans_[key];
  node->dictLookup("Kids", &scan.kids);
  if (!scan.kids.isArray()) {
    // The failed entry is erased, so the map holds scans only for nodes with a Kids array.
    scans_.erase(key);
    return nullptr;
  }
  scan.attrs.reset(new PageAttributes(parent ? parent->attrs.get() : nullptr, node));
  scan.nextPage = start;
  // This node's pages take the numbers from start up to, but not including, limit.
  scan.limit = start + count;
  scan.depth = parent ? parent->depth + 1 : 0;
  return &scan;
}

// Down from the root, each node's kids are read in order (once, whatever
// the order of the requests): a page kid takes the next number, a node kid
// the next Count numbers. Pages met on the way are made; nodes are kept.
bool DocCatalog::makeFromTree(int n) {
  // Zero-based, like the slots; page n is slot n - 1.
  const int target = n - 1;
  auto rootIt = scans_.find(rootNum_);
  if (rootIt == scans_.end())
    return false;
  NodeScan* scan = &rootIt->second;
  while (scan) {
    NodeScan* next = nullptr;
    // The target was already numbered while this node's kids were read, so it can only be reached
    // through a node kid that was followed.
    if (target < scan->nextPage) {
      // Inside a node kid already met.
      for (const ChildNode& c : scan->children) {
        if (target >= c.start && target < c.start + c.count) {
          auto it = scans_.find(c.key);
          next = it == scans_.end() ? nullptr : &it->second;
          break;
        }
      }
      if (!next)
        return false;
      scan = next;
      continue;
    }
    while (!next && scan->nextKid < scan->kids.arrayCount()) {
      int i = scan->nextKid++;
      PdfObject raw, kid;
      scan->kids.arrayGetRaw(i, &raw);
      scan->kids.arrayGet(i, &kid);
      KidKind kind = kidKind(kid);
      bool broken = false, found = false;
      if (kind == KidKind::page) {
        int idx = scan->nextPage++;
        if (idx >= scan->limit) {
          broken = true;  // more pages than the counts say
        } else if (!pages_[(size_t)idx] && !badPage_[(size_t)idx]) {
          PdfPage* page = new PdfPage(xref_, idx + 1, &kid, new PageAttributes(scan->attrs.get(), &kid));
          if (page->isOk()) {
            pages_[(size_t)idx] = page;
            pageRefs_[(size_t)idx] = raw.isRef() ? raw.refValue() : PdfRef{-1, -1};
          } else {
            delete page;
            badPage_[(size_t)idx] = 1;
          }
        }
        // True even when the page failed to build. pageAt then finds the slot empty and returns
        // null without a full walk.
        found = idx == target;
      } else if (kind == KidKind::node) {
        PdfObject count;
        kid.dictLookup("Count", &count);
        // -1 for a missing or non-integer Count, which the test below treats as broken.
        int c = count.isInt() ? count.intValue() : -1;
        count.release();
        int start = scan->nextPage;
        // Nodes are told apart by object number, so one written inline
        // cannot be searched this way; one met twice (a loop, or a subtree
        // listed twice) is not followed either.
        if (c < 0 || c > scan->limit - start || !raw.isRef()) {
          broken = true;
        } else {
          // For example, root kids [page, node with Count 3, page] number the first page 0, the
          // node 1 to 3 and the last page 4. A request for page 3 (target 2) follows the node,
          // with start 1 and count 3.
          scan->children.push_back(ChildNode{raw.refNumber(), start, c});
          scan->nextPage += c;
          if (target < scan->nextPage) {
            next = startNode(raw.refNumber(), &kid, scan, start, c);
            // startNode refuses a node met before, one too deep or one without a Kids array, and
            // any of these ends the search by counts.
            broken = !next;
          }
        }
      }
      raw.release();
      kid.release();
      if (broken)
        return false;
      if (found)
        return true;
    }
    if (!next)
      return false;  // the kids ended before the counts did
    scan = next;
  }
  return false;
}

void DocCatalog::walkWholeTree() {
  // With byCounts_ false, later pageAt calls no longer try makeFromTree.
  byCounts_ = false;
  scans_.clear();
  badPage_.clear();
  PdfObject catalog;
  xref_->fetch(xref_->rootNum(), xref_->rootGen(), &catalog);
  if (!catalog.isDict() || !readPages(&catalog))
    ok_ = false;
  catalog.release();
}

void DocCatalog::annotListKept(PdfPage* page) {
  // Moves page to the back of withAnnots_ as the most recent one, then drops the annotation lists
  // of the oldest pages until at most kKeptAnnotLists remain.
  for (auto it = withAnnots_.begin(); it != withAnnots_.end(); ++it) {
    if (*it == page) {
      withAnnots_.erase(it);
      break;
    }
  }
  withAnnots_.push_back(page);
  while (withAnnots_.size() > kKeptAnnotLists) {
    withAnnots_.front()->dropAnnotList();
    withAnnots_.pop_front();
  }
}

PdfPage* DocCatalog::pageAt(int n) {
  if (n < 1 || n > pageCount_)
    return nullptr;
  // Only an empty slot that is not marked bad starts a search. A failed search replaces all
  // counted state with the result of the full walk.
  if (byCounts_ && !pages_[(size_t)n - 1] && !badPage_[(size_t)n - 1] && !makeFromTree(n)) {
    // The counts do not describe the tree: the walk is the authority.
    walkWholeTree();
    // The walk can find fewer pages than the counts claimed.
    if (n > pageCount_)
      return nullptr;
  }
  if (lazy_ && !pages_[(size_t)n - 1]) {
    // The linearization gives the object number; generation 0 is used for both the fetch and the
    // stored reference.
    int num = xref_->pageObjNum(n);
    PdfObject dict;
    xref_->fetch(num, 0, &dict);
    PdfPage* page = nullptr;
    if (dict.isDictOfType("Page")) {
      // Pages fetched this way inherit no attributes from the tree.
      page = new PdfPage(xref_, n, &dict, new PageAttributes(nullptr, &dict));
      if (!page->isOk()) {
        delete page;
        page = nullptr;
      }
    }
    dict.release();
    if (page) {
      pages_[(size_t)n - 1] = page;
      pageRefs_[(size_t)n - 1] = PdfRef{num, 0};
    } else {
      // The hint table named something that is not a page: from now on the
      // page tree is the authority.
      lazy_ = false;
      // Dropping the linearization before the re-read lets the walk fill every slot. The pages
      // made lazily so far are retired, not deleted.
      xref_->dropLinearization();
      PdfObject catalog;
      xref_->fetch(xref_->rootNum(), xref_->rootGen(), &catalog);
      if (!catalog.isDict() || !readPages(&catalog))
        ok_ = false;
      catalog.release();
      if (n > pageCount_)
        return nullptr;
    }
  }
  return pages_[(size_t)n - 1];
}

PdfRef DocCatalog::pageRef(int n) const {
  // Finding a page's reference makes the page (which is what finding it costs).
  if (byCounts_)
    const_cast<DocCatalog*>(this)->pageAt(n);
  // Bounds are checked after the call above, so an n outside the count just gives the {-1, -1}
  // reference.
  if (n < 1 || n > (int)pageRefs_.size())
    return PdfRef{-1, -1};
  return pageRefs_[(size_t)n - 1];
}

int DocCatalog::findPage(int num, int gen) const {
  // In lazy mode the linearization maps object numbers to pages without reading them.
  if (lazy_)
    return xref_->findPageByObjNum(num);
  // The second pass searches again after every page has been made. If a search by counts falls
  // back to the full walk during that, byCounts_ turns false, the making stops and the walk's
  // references are searched.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < pageRefs_.size(); ++i)
      if (pageRefs_[i].num == num && pageRefs_[i].gen == gen)
        return (int)i + 1;
    // Not among the pages made so far: make the rest.
    if (!byCounts_)
      break;
    DocCatalog* self = const_cast<DocCatalog*>(this);
    for (int n = 1; n <= pageCount_ && byCounts_; ++n)
      self->pageAt(n);
  }
  return 0;
}

LinkDestination* DocCatalog::findDest(const GString* name) {
  PdfObject found;
  found.makeNull();
  if (dests_.isDict()) {
    found.release();
    // Names in the old dictionary are names, not strings; look up the text.
    std::string key(name->cString(), (size_t)name->length());
    // A missing entry leaves found null, which sends the lookup on to the name tree.
    dests_.dictLookup(key.c_str(), &found);
  }
  if (found.isNull() && nameTree_.isDict()) {
    found.release();
    findInNameTree(&nameTree_, name, &found);
  }
  LinkDestination* dest = nullptr;
  // A destination is either an array or a dictionary whose D entry is one.
  if (found.isArray()) {
    dest = new LinkDestination(&found);
  } else if (found.isDict()) {
    PdfObject d;
    found.dictLookup("D", &d);
    if (d.isArray())
      dest = new LinkDestination(&d);
    d.release();
  }
  found.release();
  // A destination that does not parse is not returned.
  if (dest && !dest->isOk()) {
    delete dest;
    dest = nullptr;
  }
  return dest;
}

PdfObject* DocCatalog::findInNameTree(const PdfObject* node, const GString* key, PdfObject* out) {
  // visited is shared by the whole descent, so a kid reached by two paths is read only once.
  std::vector<int> visited;
  return findInNameTreeAt(node, key, out, 0, &visited);
}

PdfObject* DocCatalog::findInNameTreeAt(const PdfObject* node, const GString* key, PdfObject* out, int depth,
                                        std::vector<int>* visited) {
  out->makeNull();
  if (!node->isDict() || depth > kMaxTreeDepth)
    return out;
  PdfObject names;
  node->dictLookup("Names", &names);
  if (names.isArray()) {
    // Entries are key/value pairs, so a trailing key without a value is ignored. Name tree keys
    // are sorted, so the scan stops at the first key greater than the one sought.
    for (int i = 0; i + 1 < names.arrayCount(); i += 2) {
      PdfObject k;
      names.arrayGet(i, &k);
      if (k.isString()) {
        int cmp = k.stringValue()->compare(key);
        if (cmp == 0) {
          out->release();
          names.arrayGet(i + 1, out);
          k.release();
          break;
        }
        if (cmp > 0) {
          k.release();
          break;
        }
      }
      k.release();
    }
    names.release();
    return out;
  }
  names.release();
  PdfObject kids;
  node->dictLookup("Kids", &kids);
  for (int i = 0; i < kids.arrayCount(); ++i) {
    PdfObject raw, kid, limits, low, high;
    kids.arrayGetRaw(i, &raw);
    if (raw.isRef()) {
      bool seen = false;
      // A linear search over the object numbers visited so far.
      for (int v : *visited)
        seen = seen || v == raw.refNumber();
      if (seen) {
        raw.release();
        continue;
      }
      visited->push_back(raw.refNumber());
    }
    kids.arrayGet(i, &kid);
    bool inside = false;
    // A kid without a two-string Limits array is never searched.
    if (kid.isDict() && kid.dictLookup("Limits", &limits) && limits.isArray() && limits.arrayCount() == 2) {
      limits.arrayGet(0, &low);
      limits.arrayGet(1, &high);
      inside = low.isString() && high.isString() && low.stringValue()->compare(key) <= 0 &&
               high.stringValue()->compare(key) >= 0;
    }
    if (inside)
      findInNameTreeAt(&kid, key, out, depth + 1, visited);
    raw.release();
    kid.release();
    limits.release();
    low.release();
    high.release();
    // Only the first kid whose Limits cover the key is searched. The search ends there whether or
    // not the key was found, and out holds whatever that descent set.
    if (inside)
      break;
  }
  kids.release();
  return out;
}
