// Character-code maps (CMaps): codes of 1 to 4 bytes to CIDs, read from CMap
// files, or the Identity maps that read two bytes per code. Shared and
// reference-counted; read-only once parsed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class GString;
class EngineSettings;
class CodeToCidMapCache;
class PSTokenReader;
struct CMapNode;
struct CMapEntry;

class CodeToCidMap {
 public:
  // The map of cmapName for collection: parsed from the CMap file that the
  // engine settings find for the collection, or an Identity map for
  // "Identity", "Identity-H" and "Identity-V" when no file exists. Null when
  // neither exists. A "usecmap" takes its map from cache (may be null).
  static CodeToCidMap* parseFile(CodeToCidMapCache* cache, const GString* collection, const GString* cmapName);
  // Parses CMap text held in memory (an embedded CMap stream, tools and
  // fuzzing). base (may be null) is a map whose entries come first, as for a
  // stream's UseCMap; the text's own entries override them.
  static CodeToCidMap* parseBytes(CodeToCidMapCache* cache, const GString* collection, const GString* cmapName,
                                  const uint8_t* data, size_t size, const CodeToCidMap* base = nullptr);

  // The CID of the code at the start of bytes; *used gets the number of
  // bytes the code takes.
  uint32_t lookup(const uint8_t* bytes, int length, int* used) const;

  void addRef();
  // Deletes the map when the last reference goes.
  void release();
  bool matches(const GString* collection, const GString* cmapName) const;

  const GString* collection() const { return collection_; }
  const GString* cmapName() const { return cmapName_; }
  int writingMode() const { return writingMode_; }
  bool isIdentity() const { return root_ == nullptr; }
  // Distinct tree nodes held (nodes are shared where their content is equal
  // by construction); for memory accounting.
  size_t nodeCount() const;
  // Bytes held by the tree.
  size_t treeBytes() const;

 private:
  CodeToCidMap(const GString* collection, const GString* cmapName, bool identity, int writingMode);
  ~CodeToCidMap();
  CodeToCidMap(const CodeToCidMap&) = delete;
  CodeToCidMap& operator=(const CodeToCidMap&) = delete;

  static CodeToCidMap* parse(CodeToCidMapCache* cache, const GString* collection, const GString* cmapName,
                             PSTokenReader* reader, const CodeToCidMap* base = nullptr);
  void addCodeSpace(uint32_t start, uint32_t end, int bytes);
  void addCids(uint32_t start, uint32_t end, int bytes, uint32_t firstCid);
  void copyTree(const CodeToCidMap* used);
  // Notes what the lookup may rely on once the tree is complete.
  void finish();
  // lookup for Identity maps and trees with narrow nodes.
  uint32_t lookupNarrow(const uint8_t* bytes, int length, int* used) const;

  GString* collection_;
  GString* cmapName_;
  int32_t writingMode_;
  int64_t liveNodes_;  // nodes held, for the node budget
  CMapNode* root_;     // null for an Identity map
  const CMapEntry* rootEntries_;  // the root's 256 entries, for lookups
  bool allWide_;                  // a tree whose every node holds 256 entries
  std::atomic<int32_t> refCount_;
};

// The four most recently used maps, most recent first; owns one reference of
// each. Not locked: the engine settings call it under their CMap cache lock.
class CodeToCidMapCache {
 public:
  // CMap files are found through settings (the global settings when null).
  explicit CodeToCidMapCache(EngineSettings* settings = nullptr);
  CodeToCidMapCache(const CodeToCidMapCache&) = delete;
  CodeToCidMapCache& operator=(const CodeToCidMapCache&) = delete;
  ~CodeToCidMapCache();

  // A map with one reference for the caller, or null.
  CodeToCidMap* get(const GString* collection, const GString* cmapName);

  static const int size = 4;
  EngineSettings* settings() const { return settings_; }

 private:
  EngineSettings* settings_;
  CodeToCidMap* maps_[size];
};
