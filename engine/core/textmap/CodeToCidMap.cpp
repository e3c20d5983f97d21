#include "engine/core/textmap/CodeToCidMap.h"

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

// One byte position of the code tree. Nodes whose contents are equal by
// construction are shared (a code space over many leading bytes points every
// one of them at the same node) and copied before they are written, so the
// large code spaces of the Unicode CMaps cost a few nodes instead of
// hundreds of thousands. refs counts the entries (and the map) holding it.
struct CMapEntry {
  CMapNode* sub;  // null: the code ends here with cid
  uint32_t cid;
};

struct CMapNode {
  uint32_t refs;
  // Set once any entry gets a subtree (never cleared): a node without one
  // is released without looking at its entries.
  uint32_t hasSubs;
  CMapEntry entries[256];
};

namespace {

const int maxCodeBytes = 4;
const int tokenSize = 256;
// usecmap chains longer than this are cut off.
const int maxUseDepth = 8;
// Node budget of one map: 32 MB of nodes, so that a map with its parse-time
// tables stays well under 64 MB. Adobe's largest CMaps need about 1,200
// nodes (under 5 MB); entries that would pass the budget are dropped, so no
// file can make a map grow without bound.
const int64_t maxNodes = (int64_t(32) << 20) / int64_t(sizeof(CMapNode));

// live counts the nodes a map holds (null: not counted).
CMapNode* newNode(int64_t* live) {
  CMapNode* n = static_cast<CMapNode*>(checkedAlloc(static_cast<int>(sizeof(CMapNode))));
  std::memset(n, 0, sizeof(CMapNode));
  n->refs = 1;
  if (live) ++*live;
  return n;
}

void releaseNode(CMapNode* n, int64_t* live) {
  if (!n || --n->refs > 0) return;
  if (n->hasSubs)
    for (CMapEntry& e : n->entries) releaseNode(e.sub, live);
  checkedFree(n);
  if (live) --*live;
}

CMapNode* retain(CMapNode* n) {
  ++n->refs;
  return n;
}

// A private copy of n, holding its children; n loses the caller's reference.
CMapNode* unshare(CMapNode* n, int64_t* live) {
  if (n->refs == 1) return n;
  CMapNode* copy = newNode(live);
  std::memcpy(copy->entries, n->entries, sizeof(n->entries));
  copy->hasSubs = n->hasSubs;
  if (copy->hasSubs)
    for (CMapEntry& e : copy->entries)
      if (e.sub) retain(e.sub);
  --n->refs;  // still held elsewhere, so never freed here
  return copy;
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

// Adds a code space below node, which the caller holds alone. Every node met
// at one depth gets the same change, so the result for a given old node is
// computed once per depth and shared.
void addSpace(CMapNode* node, uint32_t start, uint32_t end, int bytes, int depth,
              std::unordered_map<CMapNode*, CMapNode*>* memo, TreeEdit* edit) {
  if (bytes < 2) return;
  int shift = 8 * (bytes - 1);
  uint32_t lo = (start >> shift) & 0xFF, hi = (end >> shift) & 0xFF;
  uint32_t mask = (uint32_t(1) << shift) - 1;
  for (uint32_t b = lo; b <= hi; ++b) {
    CMapEntry& e = node->entries[b];
    CMapNode* old = e.sub;
    auto it = memo[depth].find(old);
    if (it != memo[depth].end()) {
      if (it->second != old) {
        e.sub = retain(it->second);
        node->hasSubs = 1;
        if (old) edit->doomed.push_back(old);
      }
    } else {
      CMapNode* r = old ? unshare(old, edit->live) : newNode(edit->live);
      addSpace(r, start & mask, end & mask, bytes - 1, depth + 1, memo, edit);
      e.sub = r;
      node->hasSubs = 1;
      memo[depth][old] = r;
    }
    // A CID stored where a subtree now starts is dropped.
    e.cid = 0;
  }
}

CMapNode* copyNode(const CMapNode* src, std::unordered_map<const CMapNode*, CMapNode*>* memo, int64_t* live) {
  auto it = memo->find(src);
  if (it != memo->end()) return retain(it->second);
  CMapNode* n = newNode(live);
  for (int i = 0; i < 256; ++i) {
    n->entries[i].cid = src->entries[i].cid;
    if (src->entries[i].sub) {
      n->entries[i].sub = copyNode(src->entries[i].sub, memo, live);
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
// overwrite the leaves of dst, its subtrees are added.
void mergeNode(CMapNode* dst, const CMapNode* src, MergeMemo* memo, TreeEdit* edit) {
  for (int i = 0; i < 256; ++i) {
    const CMapEntry& s = src->entries[i];
    CMapEntry& d = dst->entries[i];
    if (s.sub) {
      dst->hasSubs = 1;
      if (!d.sub) {
        d.sub = copyNode(s.sub, &memo->copies, edit->live);
        d.cid = 0;
        continue;
      }
      auto key = std::make_pair(static_cast<const CMapNode*>(d.sub), static_cast<const CMapNode*>(s.sub));
      auto it = memo->merges.find(key);
      if (it != memo->merges.end()) {
        if (it->second != d.sub) {
          edit->doomed.push_back(d.sub);
          d.sub = retain(it->second);
        }
        continue;
      }
      CMapNode* r = unshare(d.sub, edit->live);
      mergeNode(r, s.sub, memo, edit);
      d.sub = r;
      memo->merges[key] = r;
    } else if (!d.sub) {
      d.cid = s.cid;
    }
  }
}

void countNodes(const CMapNode* n, std::unordered_set<const CMapNode*>* seen) {
  if (!seen->insert(n).second) return;
  for (const CMapEntry& e : n->entries)
    if (e.sub) countNodes(e.sub, seen);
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
      root_(identity ? nullptr : newNode(&liveNodes_)),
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
                                       const GString* cmapName, const uint8_t* data, size_t size) {
  MemoryChars chars{data, data + size};
  PSTokenReader reader(memoryChar, &chars);
  return parse(cache, collection, cmapName, &reader);
}

CodeToCidMap* CodeToCidMap::parse(CodeToCidMapCache* cache, const GString* collection, const GString* cmapName,
                                  PSTokenReader* reader) {
  ParseScope scope(collection, cmapName);
  CodeToCidMap* map = new CodeToCidMap(collection, cmapName, false, 0);
  char tok1[tokenSize], tok2[tokenSize], tok3[tokenSize];
  int n1, n2, n3;
  try {
    if (!reader->nextToken(tok1, tokenSize, &n1)) return map;
    while (reader->nextToken(tok2, tokenSize, &n2)) {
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
  addSpace(root_, start, end, bytes, 0, memo, &edit);
}

void CodeToCidMap::addCids(uint32_t start, uint32_t end, int bytes, uint32_t firstCid) {
  if (liveNodes_ + maxCodeBytes > maxNodes) return;
  // The whole path must exist before any node on it is copied.
  const CMapNode* probe = root_;
  for (int i = 0; i < bytes - 1; ++i) {
    probe = probe->entries[(start >> (8 * (bytes - 1 - i))) & 0xFF].sub;
    if (!probe) return;
  }
  CMapNode* node = root_;
  for (int i = 0; i < bytes - 1; ++i) {
    CMapEntry& e = node->entries[(start >> (8 * (bytes - 1 - i))) & 0xFF];
    e.sub = unshare(e.sub, &liveNodes_);
    node = e.sub;
  }
  uint32_t lo = start & 0xFF, hi = end & 0xFF;
  for (uint32_t c = lo; c <= hi; ++c) {
    CMapEntry& e = node->entries[c];
    if (!e.sub) e.cid = firstCid + (c - lo);
  }
}

void CodeToCidMap::copyTree(const CodeToCidMap* used) {
  if (liveNodes_ * 2 + used->liveNodes_ > maxNodes) return;
  TreeEdit edit(&liveNodes_);
  MergeMemo memo;
  mergeNode(root_, used->root_, &memo, &edit);
}

uint32_t CodeToCidMap::lookup(const uint8_t* bytes, int length, int* used) const {
  if (!root_) {
    // Never more bytes than remain: a lone trailing byte is reported as
    // taken whole (CID 0), and the font ends the string there.
    if (length < 2) {
      *used = length > 0 ? length : 0;
      return 0;
    }
    *used = 2;
    return (uint32_t(bytes[0]) << 8) | bytes[1];
  }
  const CMapNode* node = root_;
  for (int i = 0; i < length; ++i) {
    const CMapEntry& e = node->entries[bytes[i]];
    if (!e.sub) {
      *used = i + 1;
      return e.cid;
    }
    node = e.sub;
  }
  *used = length;
  return 0;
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
  countNodes(root_, &seen);
  return seen.size();
}

size_t CodeToCidMap::treeBytes() const { return nodeCount() * sizeof(CMapNode); }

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
