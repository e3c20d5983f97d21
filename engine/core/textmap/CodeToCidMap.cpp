#include "engine/core/textmap/CodeToCidMap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/source/DataSource.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/PSTokenReader.h"
#include "engine/core/base/GMem.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/TextScan.h"
#include "engine/core/base/ThreadExit.h"

// One byte position of the code tree. A node holds entries only for the
// byte values lo .. lo + count - 1 that a code space or a mapping reached;
// the others end the code with CID 0, as untouched entries would. So the
// leaves of a four-byte code space whose last byte spans ten values take ten
// entries, not 256. Nodes whose contents are equal by construction are
// shared (a code space over many leading bytes points every one of them at
// the same node) and copied before they are written, so the large code
// spaces of the Unicode CMaps cost a few nodes instead of hundreds of
// thousands. refs counts the entries (and the map) holding it.
struct CMapEntry {
  // 0: the code ends here with cid. Otherwise the subtree, as the address
  // its entry for byte value 0 would have (the node's first entry less lo
  // entries): a lookup then finds the next entry with one addition from
  // this load, as in a node of 256 entries. Only held byte values are read
  // through it.
  uintptr_t link;
  // The CID where the code ends here; where a subtree starts, the byte
  // values that subtree holds, in its first two bytes: the lowest and the
  // count less one (read beside link, so the bounds check waits for no
  // load of the node itself).
  uint32_t cid;
  inline CMapNode* sub() const;
};

struct CMapNode {
  uint32_t refs;
  // Set once any entry gets a subtree (never cleared): a node without one
  // is released without looking at its entries.
  uint32_t hasSubs;
  uint32_t lo;
  uint32_t count;
  CMapEntry* entries() { return reinterpret_cast<CMapEntry*>(this + 1); }
  const CMapEntry* entries() const { return reinterpret_cast<const CMapEntry*>(this + 1); }
  // The entry of byte value b, or null when the node holds none for it.
  CMapEntry* at(uint32_t b) { return b - lo < count ? entries() + (b - lo) : nullptr; }
  const CMapEntry* at(uint32_t b) const { return b - lo < count ? entries() + (b - lo) : nullptr; }
};

CMapNode* CMapEntry::sub() const {
  if (!link) return nullptr;
  uint32_t lo = reinterpret_cast<const uint8_t*>(&cid)[0];
  return reinterpret_cast<CMapNode*>(link + lo * sizeof(CMapEntry) - sizeof(CMapNode));
}

namespace {

static_assert(sizeof(CMapNode) % alignof(CMapEntry) == 0, "entries follow the header aligned");

const int maxCodeBytes = 4;
const int tokenSize = 256;
// usecmap chains longer than this are cut off.
const int maxUseDepth = 8;

size_t nodeBytes(uint32_t count) { return sizeof(CMapNode) + count * sizeof(CMapEntry); }

// Node budget of one map: 32 MB of full-width nodes, so that a map with its
// parse-time tables stays well under 64 MB. Adobe's largest CMaps need about
// 1,200 nodes; entries that would pass the budget are dropped, so no file can
// make a map grow without bound.
const int64_t maxNodes = (int64_t(32) << 20) / int64_t(nodeBytes(256));

// A node for the count byte values from lo (at least one), every entry
// ending the code with CID 0. live counts the nodes a map holds (null: not
// counted).
CMapNode* newNode(uint32_t lo, uint32_t count, int64_t* live) {
  if (!count) count = 1;
  // A node more than half full takes all 256 entries: it saves little, and
  // a map of such nodes alone is looked up without bounds checks.
  if (count > 128) {
    lo = 0;
    count = 256;
  }
  CMapNode* n = static_cast<CMapNode*>(checkedAlloc(static_cast<int>(nodeBytes(count))));
  n->refs = 1;
  n->hasSubs = 0;
  n->lo = lo;
  n->count = count;
  std::memset(n->entries(), 0, count * sizeof(CMapEntry));
  if (live) ++*live;
  return n;
}

void releaseNode(CMapNode* n, int64_t* live) {
  if (!n || --n->refs > 0) return;
  if (n->hasSubs)
    for (uint32_t i = 0; i < n->count; ++i) releaseNode(n->entries()[i].sub(), live);
  checkedFree(n);
  if (live) --*live;
}

CMapNode* retain(CMapNode* n) {
  ++n->refs;
  return n;
}

// Whether the subtree that e leads to holds an entry for byte value b (if
// not, the code ends there with CID 0).
inline bool holds(const CMapEntry* e, uint8_t b) {
  const uint8_t* bounds = reinterpret_cast<const uint8_t*>(&e->cid);
  return uint8_t(b - bounds[0]) <= bounds[1];
}

// The entry of byte value b in the subtree that e leads to, which holds it.
inline const CMapEntry* childEntry(const CMapEntry* e, uint8_t b) {
  return reinterpret_cast<const CMapEntry*>(e->link + b * sizeof(CMapEntry));
}

// Points e at the subtree n, which it holds (a CID stored there is dropped).
void setSub(CMapEntry* e, CMapNode* n) {
  e->link = reinterpret_cast<uintptr_t>(n->entries()) - n->lo * sizeof(CMapEntry);
  uint8_t* bounds = reinterpret_cast<uint8_t*>(&e->cid);
  bounds[0] = static_cast<uint8_t>(n->lo);
  bounds[1] = static_cast<uint8_t>(n->count - 1);
  bounds[2] = bounds[3] = 0;
}

// A private copy of n, holding its children; n loses the caller's reference.
CMapNode* unshare(CMapNode* n, int64_t* live) {
  if (n->refs == 1) return n;
  CMapNode* copy = newNode(n->lo, n->count, live);
  std::memcpy(copy->entries(), n->entries(), n->count * sizeof(CMapEntry));
  copy->hasSubs = n->hasSubs;
  if (copy->hasSubs)
    for (uint32_t i = 0; i < copy->count; ++i)
      if (copy->entries()[i].sub()) retain(copy->entries()[i].sub());
  --n->refs;  // still held elsewhere, so never freed here
  return copy;
}

// n (held by the caller alone) widened to hold the byte values lo .. hi
// too; the entries move to the result. The old node, left empty, goes to
// doomed when given (its address must stay unused while memo tables may
// name it), else it is freed now.
CMapNode* widen(CMapNode* n, uint32_t lo, uint32_t hi, int64_t* live, std::vector<CMapNode*>* doomed) {
  if (hi < lo) return n;
  uint32_t nlo = lo, nhi = hi;
  if (n->count) {
    if (n->lo <= lo && hi < n->lo + n->count) return n;
    nlo = std::min(lo, n->lo);
    nhi = std::max(hi, n->lo + n->count - 1);
  }
  CMapNode* w = newNode(nlo, nhi - nlo + 1, live);
  std::memcpy(w->entries() + (n->lo - w->lo), n->entries(), n->count * sizeof(CMapEntry));
  w->hasSubs = n->hasSubs;
  n->hasSubs = 0;
  n->count = 0;
  if (doomed) doomed->push_back(n);
  else releaseNode(n, live);
  return w;
}

// Work state of one tree edit. Releases are deferred to the end so that no
// node address is reused while the memo tables still name it.
struct TreeEdit {
  explicit TreeEdit(int64_t* live) : live(live) {}
  int64_t* live;
  std::vector<CMapNode*> doomed;
  ~TreeEdit() {
    for (CMapNode* n : doomed) releaseNode(n, live);
  }
};

// Adds a code space below node, which the caller holds alone; gives the
// node to keep in its place (node itself unless it had to grow). Every node
// met at one depth gets the same change, so the result for a given old node
// is computed once per depth and shared.
CMapNode* addSpace(CMapNode* node, uint32_t start, uint32_t end, int bytes, int depth,
                   std::unordered_map<CMapNode*, CMapNode*>* memo, TreeEdit* edit) {
  if (bytes < 2) return node;
  int shift = 8 * (bytes - 1);
  uint32_t lo = (start >> shift) & 0xFF, hi = (end >> shift) & 0xFF;
  if (hi < lo) return node;
  node = widen(node, lo, hi, edit->live, &edit->doomed);
  uint32_t mask = (uint32_t(1) << shift) - 1;
  // A fresh subtree holds the byte values the code space gives its position.
  uint32_t subLo = (start >> (shift - 8)) & 0xFF, subHi = (end >> (shift - 8)) & 0xFF;
  uint32_t subCount = subHi >= subLo ? subHi - subLo + 1 : 0;
  for (uint32_t b = lo; b <= hi; ++b) {
    CMapEntry& e = *node->at(b);
    CMapNode* old = e.sub();
    auto it = memo[depth].find(old);
    if (it != memo[depth].end()) {
      if (it->second != old) {
        setSub(&e, retain(it->second));
        node->hasSubs = 1;
        if (old) edit->doomed.push_back(old);
      }
    } else {
      CMapNode* r = old ? unshare(old, edit->live) : newNode(subLo, subCount, edit->live);
      r = addSpace(r, start & mask, end & mask, bytes - 1, depth + 1, memo, edit);
      setSub(&e, r);
      node->hasSubs = 1;
      memo[depth][old] = r;
    }
  }
  return node;
}

CMapNode* copyNode(const CMapNode* src, std::unordered_map<const CMapNode*, CMapNode*>* memo, int64_t* live) {
  auto it = memo->find(src);
  if (it != memo->end()) return retain(it->second);
  CMapNode* n = newNode(src->lo, src->count, live);
  for (uint32_t i = 0; i < src->count; ++i) {
    const CMapEntry& s = src->entries()[i];
    n->entries()[i].cid = s.cid;
    if (s.sub()) {
      setSub(n->entries() + i, copyNode(s.sub(), memo, live));
      n->hasSubs = 1;
    }
  }
  (*memo)[src] = n;
  return n;
}

struct MergeMemo {
  std::unordered_map<const CMapNode*, CMapNode*> copies;
  std::map<std::pair<const CMapNode*, const CMapNode*>, CMapNode*> merges;
};

// Lays the used map's tree over dst (held by the caller alone): its leaves
// overwrite the leaves of dst (byte values it holds no entry for count as
// CID 0), its subtrees are added. Gives the node to keep in dst's place.
CMapNode* mergeNode(CMapNode* dst, const CMapNode* src, MergeMemo* memo, TreeEdit* edit) {
  if (src->count) dst = widen(dst, src->lo, src->lo + src->count - 1, edit->live, &edit->doomed);
  for (uint32_t j = 0; j < dst->count; ++j) {
    const CMapEntry* s = src->at(dst->lo + j);
    CMapEntry& d = dst->entries()[j];
    if (s && s->sub()) {
      dst->hasSubs = 1;
      if (!d.sub()) {
        setSub(&d, copyNode(s->sub(), &memo->copies, edit->live));
        continue;
      }
      auto key = std::make_pair(static_cast<const CMapNode*>(d.sub()), static_cast<const CMapNode*>(s->sub()));
      auto it = memo->merges.find(key);
      if (it != memo->merges.end()) {
        if (it->second != d.sub()) {
          edit->doomed.push_back(d.sub());
          setSub(&d, retain(it->second));
        }
        continue;
      }
      CMapNode* r = unshare(d.sub(), edit->live);
      r = mergeNode(r, s->sub(), memo, edit);
      setSub(&d, r);
      memo->merges[key] = r;
    } else if (!d.sub()) {
      d.cid = s ? s->cid : 0;
    }
  }
  return dst;
}

// Gives every subtree below n (held by the caller, and wide) all 256
// entries. memo holds each node met and its wide form (the same node when
// it was wide already), so that shared nodes stay shared.
void widenAll(CMapNode* n, std::unordered_map<CMapNode*, CMapNode*>* memo, TreeEdit* edit) {
  if (!n->hasSubs) return;
  for (uint32_t i = 0; i < n->count; ++i) {
    CMapEntry& e = n->entries()[i];
    CMapNode* c = e.sub();
    if (!c) continue;
    auto it = memo->find(c);
    CMapNode* w;
    if (it != memo->end()) {
      w = it->second;
    } else {
      w = c;
      if (c->count < 256) {
        // A wide copy holding c's children; it keeps one reference of its
        // own until the edit ends.
        w = newNode(0, 256, edit->live);
        std::memcpy(w->entries() + c->lo, c->entries(), c->count * sizeof(CMapEntry));
        w->hasSubs = c->hasSubs;
        if (w->hasSubs)
          for (uint32_t j = 0; j < 256; ++j)
            if (CMapNode* g = w->entries()[j].sub()) retain(g);
        edit->doomed.push_back(w);
      }
      (*memo)[c] = w;
      widenAll(w, memo, edit);
    }
    if (w != c) {
      setSub(&e, retain(w));
      edit->doomed.push_back(c);
    }
  }
}

// Counts the distinct nodes below n, their bytes and those that hold fewer
// than 256 entries.
void countNodes(const CMapNode* n, std::unordered_set<const CMapNode*>* seen, size_t* bytes, size_t* narrow) {
  if (!seen->insert(n).second) return;
  *bytes += nodeBytes(n->count);
  if (n->count < 256) ++*narrow;
  for (uint32_t i = 0; i < n->count; ++i)
    if (n->entries()[i].sub()) countNodes(n->entries()[i].sub(), seen, bytes, narrow);
}

// Leading decimal number of s (atoi-like), clamped to 32 bits.
int32_t parseDecimal(const char* s) {
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    if (v > 0x80000000LL) v = 0x80000000LL;
  }
  if (neg) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  return static_cast<int32_t>(v);
}

// Code bounds "<hex>" of equal length; *bytes gets their byte count (1 to 4).
bool parseCodeBounds(const char* t1, int n1, const char* t2, int n2, uint32_t* start, uint32_t* end, int* bytes) {
  if (t1[0] != '<' || t2[0] != '<' || n1 != n2 || n1 < 4 || (n1 & 1)) return false;
  int count = (n1 - 2) / 2;
  if (count > maxCodeBytes) return false;
  if (!parseHexDigits(t1 + 1, n1 - 2, start) || !parseHexDigits(t2 + 1, n2 - 2, end)) return false;
  *bytes = count;
  return true;
}

bool isIdentityName(const GString* name, int* writingMode) {
  const char* s = name->cString();
  if (!std::strcmp(s, "Identity") || !std::strcmp(s, "Identity-H")) {
    *writingMode = 0;
    return true;
  }
  if (!std::strcmp(s, "Identity-V")) {
    *writingMode = 1;
    return true;
  }
  return false;
}

// Maps being parsed on this thread, to refuse usecmap chains that come back.
using ParseList = std::vector<std::pair<std::string, std::string>>;
thread_local ParseList* parsesInProgressSlot = nullptr;
ParseList& parsesInProgress() { return pg::threadObject(parsesInProgressSlot); }

struct ParseScope {
  ParseScope(const GString* collection, const GString* name) {
    parsesInProgress().emplace_back(collection->cString(), name->cString());
  }
  ~ParseScope() { parsesInProgress().pop_back(); }
  ParseScope(const ParseScope&) = delete;
  ParseScope& operator=(const ParseScope&) = delete;
};

bool beingParsed(const GString* collection, const char* name) {
  for (const auto& p : parsesInProgress())
    if (p.first == collection->cString() && p.second == name) return true;
  return false;
}

struct MemoryChars {
  const uint8_t* p;
  const uint8_t* end;
};

int memoryChar(void* data) {
  MemoryChars* m = static_cast<MemoryChars*>(data);
  return m->p < m->end ? *m->p++ : -1;
}

int sourceChar(void* data) { return static_cast<DataSource*>(data)->getByte(); }

}  // namespace

CodeToCidMap::CodeToCidMap(const GString* collection, const GString* cmapName, bool identity, int writingMode)
    : collection_(new GString(*collection)),
      cmapName_(new GString(*cmapName)),
      writingMode_(writingMode),
      liveNodes_(0),
      root_(identity ? nullptr : newNode(0, 256, &liveNodes_)),
      rootEntries_(root_ ? root_->entries() : nullptr),
      allWide_(false),
      refCount_(1) {}

CodeToCidMap::~CodeToCidMap() {
  releaseNode(root_, nullptr);
  delete collection_;
  delete cmapName_;
}

CodeToCidMap* CodeToCidMap::parseFile(CodeToCidMapCache* cache, const GString* collection, const GString* cmapName) {
  EngineSettings* settings = cache && cache->settings() ? cache->settings() : theEngineSettings;
  DataSource* source = settings ? settings->openCMapFile(collection, cmapName) : nullptr;
  if (!source) {
    int mode;
    if (isIdentityName(cmapName, &mode)) return new CodeToCidMap(collection, cmapName, true, mode);
    return nullptr;
  }
  PSTokenReader reader(sourceChar, source);
  CodeToCidMap* map = nullptr;
  try {
    map = parse(cache, collection, cmapName, &reader);
  } catch (...) {
    delete source;
    throw;
  }
  delete source;
  return map;
}

CodeToCidMap* CodeToCidMap::parseBytes(CodeToCidMapCache* cache, const GString* collection,
                                       const GString* cmapName, const uint8_t* data, size_t size,
                                       const CodeToCidMap* base) {
  MemoryChars chars{data, data + size};
  PSTokenReader reader(memoryChar, &chars);
  return parse(cache, collection, cmapName, &reader, base);
}

CodeToCidMap* CodeToCidMap::parse(CodeToCidMapCache* cache, const GString* collection, const GString* cmapName,
                                  PSTokenReader* reader, const CodeToCidMap* base) {
  ParseScope scope(collection, cmapName);
  CodeToCidMap* map = new CodeToCidMap(collection, cmapName, false, 0);
  if (base) {
    map->writingMode_ = base->writingMode_;
    // An Identity map has no tree to copy.
    if (base->root_) map->copyTree(base);
  }
  char tok1[tokenSize], tok2[tokenSize], tok3[tokenSize];
  int n1, n2, n3;
  try {
    bool any = reader->nextToken(tok1, tokenSize, &n1);
    while (any && reader->nextToken(tok2, tokenSize, &n2)) {
      if (!std::strcmp(tok2, "usecmap")) {
        if (tok1[0] == '/') {
          GString usedName(tok1 + 1);
          // A chain that comes back to a map still being parsed, or runs too
          // deep, adds nothing.
          if (!beingParsed(collection, usedName.cString()) &&
              static_cast<int>(parsesInProgress().size()) < maxUseDepth) {
            CodeToCidMap* used = cache ? cache->get(collection, &usedName)
                                       : CodeToCidMap::parseFile(nullptr, collection, &usedName);
            if (used) {
              // An Identity map has no tree to copy.
              if (used->root_) map->copyTree(used);
              used->release();
            }
          }
        }
        if (!reader->nextToken(tok1, tokenSize, &n1)) break;
      } else if (!std::strcmp(tok1, "/WMode")) {
        map->writingMode_ = parseDecimal(tok2);
        if (!reader->nextToken(tok1, tokenSize, &n1)) break;
      } else if (!std::strcmp(tok2, "begincodespacerange")) {
        while (reader->nextToken(tok1, tokenSize, &n1) && std::strcmp(tok1, "endcodespacerange")) {
          if (!reader->nextToken(tok2, tokenSize, &n2) || !std::strcmp(tok2, "endcodespacerange")) break;
          uint32_t start, end;
          int bytes;
          if (parseCodeBounds(tok1, n1, tok2, n2, &start, &end, &bytes)) map->addCodeSpace(start, end, bytes);
        }
        if (!reader->nextToken(tok1, tokenSize, &n1)) break;
      } else if (!std::strcmp(tok2, "begincidchar")) {
        while (reader->nextToken(tok1, tokenSize, &n1) && std::strcmp(tok1, "endcidchar")) {
          if (!reader->nextToken(tok2, tokenSize, &n2) || !std::strcmp(tok2, "endcidchar")) break;
          uint32_t code;
          if (tok1[0] != '<' || tok1[n1 - 1] != '>' || n1 < 4 || (n1 & 1)) continue;
          int bytes = (n1 - 2) / 2;
          if (bytes > maxCodeBytes || !parseHexDigits(tok1 + 1, n1 - 2, &code)) continue;
          map->addCids(code, code, bytes, static_cast<uint32_t>(parseDecimal(tok2)));
        }
        if (!reader->nextToken(tok1, tokenSize, &n1)) break;
      } else if (!std::strcmp(tok2, "begincidrange")) {
        while (reader->nextToken(tok1, tokenSize, &n1) && std::strcmp(tok1, "endcidrange")) {
          if (!reader->nextToken(tok2, tokenSize, &n2) || !std::strcmp(tok2, "endcidrange")) break;
          if (!reader->nextToken(tok3, tokenSize, &n3) || !std::strcmp(tok3, "endcidrange")) break;
          uint32_t start, end;
          int bytes;
          if (parseCodeBounds(tok1, n1, tok2, n2, &start, &end, &bytes))
            map->addCids(start, end, bytes, static_cast<uint32_t>(parseDecimal(tok3)));
        }
        if (!reader->nextToken(tok1, tokenSize, &n1)) break;
      } else {
        std::memcpy(tok1, tok2, static_cast<size_t>(n2) + 1);
        n1 = n2;
      }
    }
    map->finish();
  } catch (...) {
    map->release();
    throw;
  }
  return map;
}

void CodeToCidMap::addCodeSpace(uint32_t start, uint32_t end, int bytes) {
  // A code space at most copies each node once per depth and adds one
  // fresh node per depth.
  if (liveNodes_ * 2 + maxCodeBytes > maxNodes) return;
  TreeEdit edit(&liveNodes_);
  std::unordered_map<CMapNode*, CMapNode*> memo[maxCodeBytes];
  // The root holds every byte value, so it never moves.
  addSpace(root_, start, end, bytes, 0, memo, &edit);
}

void CodeToCidMap::addCids(uint32_t start, uint32_t end, int bytes, uint32_t firstCid) {
  if (liveNodes_ + maxCodeBytes > maxNodes) return;
  // The whole path must exist before any node on it is copied.
  const CMapNode* probe = root_;
  for (int i = 0; i < bytes - 1; ++i) {
    const CMapEntry* e = probe->at((start >> (8 * (bytes - 1 - i))) & 0xFF);
    probe = e ? e->sub() : nullptr;
    if (!probe) return;
  }
  uint32_t lo = start & 0xFF, hi = end & 0xFF;
  if (hi < lo) return;
  CMapNode* node = root_;
  CMapEntry* parent = nullptr;
  for (int i = 0; i < bytes - 1; ++i) {
    parent = node->at((start >> (8 * (bytes - 1 - i))) & 0xFF);
    setSub(parent, unshare(parent->sub(), &liveNodes_));
    node = parent->sub();
  }
  // The root holds every byte value already.
  if (parent) {
    node = widen(node, lo, hi, &liveNodes_, nullptr);
    setSub(parent, node);
  }
  for (uint32_t c = lo; c <= hi; ++c) {
    CMapEntry* e = node->at(c);
    if (!e->sub()) e->cid = firstCid + (c - lo);
  }
}

void CodeToCidMap::copyTree(const CodeToCidMap* used) {
  if (liveNodes_ * 2 + used->liveNodes_ > maxNodes) return;
  TreeEdit edit(&liveNodes_);
  MergeMemo memo;
  // The root holds every byte value, so it never moves.
  mergeNode(root_, used->root_, &memo, &edit);
}

uint32_t CodeToCidMap::lookup(const uint8_t* bytes, int length, int* used) const {
  // Maps whose nodes all hold 256 entries (most of them) walk without
  // bounds checks; the others take the longer way.
  if (!allWide_) return lookupNarrow(bytes, length, used);
  uintptr_t link = reinterpret_cast<uintptr_t>(rootEntries_);
  for (int i = 0; i < length; ++i) {
    const CMapEntry* e = reinterpret_cast<const CMapEntry*>(link + bytes[i] * sizeof(CMapEntry));
    link = e->link;
    if (!link) {
      *used = i + 1;
      return e->cid;
    }
  }
  *used = length > 0 ? length : 0;
  return 0;
}

uint32_t CodeToCidMap::lookupNarrow(const uint8_t* bytes, int length, int* used) const {
  if (!rootEntries_) {
    // Never more bytes than remain: a lone trailing byte is reported as
    // taken whole (CID 0), and the font ends the string there.
    if (length < 2) {
      *used = length > 0 ? length : 0;
      return 0;
    }
    *used = 2;
    return (uint32_t(bytes[0]) << 8) | bytes[1];
  }
  if (length < 1) {
    *used = 0;
    return 0;
  }
  // The root holds every byte value; each entry on the way carries the
  // bounds of the node it leads to. With four bytes or more at hand (the
  // usual case inside a string) the walk needs no length checks: the tree
  // is at most four deep.
  if (length >= maxCodeBytes) {
    const CMapEntry* e = rootEntries_ + bytes[0];
#pragma GCC unroll 4
    for (int i = 1; i < maxCodeBytes; ++i) {
      if (!e->link) {
        *used = i;
        return e->cid;
      }
      if (!holds(e, bytes[i])) {
        *used = i + 1;
        return 0;
      }
      e = childEntry(e, bytes[i]);
    }
    if (!e->link) {
      *used = maxCodeBytes;
      return e->cid;
    }
  }
  const CMapEntry* e = rootEntries_ + bytes[0];
  int i = 1;
  for (; e->link; ++i) {
    if (i >= length) {
      *used = length;
      return 0;
    }
    if (!holds(e, bytes[i])) {
      *used = i + 1;
      return 0;
    }
    e = childEntry(e, bytes[i]);
  }
  *used = i;
  return e->cid;
}

void CodeToCidMap::addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void CodeToCidMap::release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool CodeToCidMap::matches(const GString* collection, const GString* cmapName) const {
  return !collection_->compare(collection) && !cmapName_->compare(cmapName);
}

size_t CodeToCidMap::nodeCount() const {
  if (!root_) return 0;
  std::unordered_set<const CMapNode*> seen;
  size_t bytes = 0, narrow = 0;
  countNodes(root_, &seen, &bytes, &narrow);
  return seen.size();
}

size_t CodeToCidMap::treeBytes() const {
  if (!root_) return 0;
  std::unordered_set<const CMapNode*> seen;
  size_t bytes = 0, narrow = 0;
  countNodes(root_, &seen, &bytes, &narrow);
  return bytes;
}

void CodeToCidMap::finish() {
  if (!root_) return;
  std::unordered_set<const CMapNode*> seen;
  size_t bytes = 0, narrow = 0;
  countNodes(root_, &seen, &bytes, &narrow);
  // Where narrow nodes save little (a few small ones, as in the UTF-32
  // maps), every node is widened so that lookups need no bounds checks.
  if (narrow && seen.size() * nodeBytes(256) <= bytes + bytes / 4) {
    TreeEdit edit(&liveNodes_);
    std::unordered_map<CMapNode*, CMapNode*> memo;
    widenAll(root_, &memo, &edit);
    narrow = 0;
  }
  allWide_ = narrow == 0;
}

CodeToCidMapCache::CodeToCidMapCache(EngineSettings* settings) : settings_(settings), maps_() {}

CodeToCidMapCache::~CodeToCidMapCache() {
  for (CodeToCidMap* m : maps_)
    if (m) m->release();
}

CodeToCidMap* CodeToCidMapCache::get(const GString* collection, const GString* cmapName) {
  for (int i = 0; i < size; ++i) {
    CodeToCidMap* m = maps_[i];
    if (m && m->matches(collection, cmapName)) {
      for (int j = i; j > 0; --j) maps_[j] = maps_[j - 1];
      maps_[0] = m;
      m->addRef();
      return m;
    }
  }
  CodeToCidMap* m = CodeToCidMap::parseFile(this, collection, cmapName);
  if (!m) return nullptr;
  if (maps_[size - 1]) maps_[size - 1]->release();
  for (int j = size - 1; j > 0; --j) maps_[j] = maps_[j - 1];
  maps_[0] = m;
  m->addRef();
  return m;
}
