// A document's cross-reference table: where each object lives, the trailer,
// fetching objects on demand (from the file or out of object streams), the
// rebuild of damaged files, linearization hints and the encryption
// parameters that every fetch hands to the parser.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/security/DecryptStream.h"
#include "engine/core/object/PdfObject.h"

class BaseStream;
class PdfParser;
class ObjectStream;

enum XrefEntryType : uint8_t {
  xrefEntryFree = 0,        // free or not set
  xrefEntryUncompressed = 1,
  xrefEntryCompressed = 2,  // offset = object stream number, gen = index
};

struct XrefEntry {
  int64_t offset;  // -1 until a section sets it
  int32_t gen;
  XrefEntryType type;
};

// Data that a layer above keeps for as long as the document is open (the
// document's fonts); deleted with the table.
class XrefAttachment {
 public:
  virtual ~XrefAttachment() = default;
};

enum XrefAttachmentSlot { xrefAttachmentFonts = 0, xrefAttachmentSlots = 1 };

class XrefTable {
 public:
  // Reads the table of the file stream; the result is in isOk/errorCode.
  // useLinearization: read the linearization dictionary (an engine setting).
  explicit XrefTable(BaseStream* file, bool useLinearization = true);
  XrefTable(const XrefTable&) = delete;
  XrefTable& operator=(const XrefTable&) = delete;
  virtual ~XrefTable();

  // Object (num, gen) into out; a null object when it cannot be read
  // (number out of range, free entry, generation mismatch, wrong header).
  // Returns out.
  virtual PdfObject* fetch(int num, int gen, PdfObject* out);
  // True with the smallest stream end recorded while rebuilding that lies at
  // or after start.
  virtual bool getStreamEnd(int64_t start, int64_t* end);

  bool isOk() const { return ok_; }
  // 3 when the file is damaged beyond repair; 0 otherwise.
  int errorCode() const { return errorCode_; }
  PdfObject* fetchInfoDict(PdfObject* out);

  void setEncryption(int32_t permissions, bool ownerPasswordOk, const uint8_t* key, int keyLength, int version,
                     int revision, CryptAlgorithm algorithm);
  bool isEncrypted() const { return encrypted_; }
  int32_t permissions() const { return permissions_; }
  bool ownerPasswordAccepted() const { return ownerPasswordOk_; }
  int encVersion() const { return encVersion_; }
  int encRevision() const { return encRevision_; }
  CryptAlgorithm encAlgorithm() const { return encAlgorithm_; }
  // The file key's length in bytes (0 when not encrypted).
  int fileKeyLength() const { return encrypted_ ? keyLength_ : 0; }

  // Permission tests: nonzero when allowed.
  int okToPrint(bool ignoreOwnerPassword = false) const;
  int isHighResPrintDenied(bool ignoreOwnerPassword = false) const;
  int okToChange(bool ignoreOwnerPassword = false) const;
  int okToCopy(bool ignoreOwnerPassword = false) const;
  int okToAddNotes(bool ignoreOwnerPassword = false) const;
  int okToFillForm(bool ignoreOwnerPassword = false) const;
  int okToAccessibility(bool ignoreOwnerPassword = false) const;
  int okToAssemble(bool ignoreOwnerPassword = false) const;

  int entryCount() const { return (int)entries_.size(); }
  const XrefEntry* entry(int i) const {
    return (i >= 0 && i < (int)entries_.size()) ? &entries_[(size_t)i] : nullptr;
  }
  int rootNum() const { return rootNum_; }
  int rootGen() const { return rootGen_; }
  PdfObject* trailerDict() { return &trailer_; }
  int64_t startXrefOffset() const { return lastXrefPos_; }
  // Set when the table had to be rebuilt from a scan of the file.
  bool wasRebuilt() const { return rebuilt_; }
  // Rebuilds a table that was read without complaint but leads nowhere;
  // false when it was rebuilt already or the rebuild finds no catalog.
  bool repair();
  // What went wrong, when the table could not be built (error code 3).
  std::string failureText() const;

  // Parsed objects kept between fetches (plain objects of the file and
  // parsed object streams), bounded by their estimated memory; 0 keeps
  // nothing beyond the object stream in use, which is kept whatever its
  // size. Results are the same either way.
  void setCacheBudget(int64_t bytes);
  int64_t cacheBudget() const { return cacheBudget_; }
  int64_t cachedBytes() const { return cacheBytes_; }
  // Object streams read (decoded and indexed) so far.
  int64_t objectStreamReads() const { return objectStreamReads_; }
  // Default budget of a table.
  static const int64_t kDefaultCacheBudget;

  XrefAttachment* attachment(XrefAttachmentSlot slot) const { return attachments_[slot]; }
  // Takes ownership; a previous attachment in the slot is deleted.
  void setAttachment(XrefAttachmentSlot slot, XrefAttachment* a);

  // Linearization.
  bool isLinearized() const { return linearized_; }
  bool isModified() const { return modified_; }
  int linearizedPageCount() const { return linearizedPages_; }
  int64_t fileLength() const { return fileLength_; }
  // Reads the page offset hint table; on failure clears the linearized and
  // modified flags. Only page 1's object is checked here.
  void readHintTables();
  // Gives up the hint table (a page object it names is not a page).
  void dropLinearization();
  // 1-based page whose page object is num, or 0.
  int findPageByObjNum(int num) const;
  // The page object number of a page (1-based) from the hint table, or 0.
  int pageObjNum(int page) const;

 protected:
  // For test doubles that only fetch.
  XrefTable();

 private:
  friend class ObjectStream;

  void readLinearization();
  int64_t findStartXref();
  bool readXref(int64_t* offset);
  bool readXrefTable(PdfParser* parser, int64_t* offset);
  // A classic table read straight from the bytes: -1 when it holds anything
  // but plain subsections and lines (readXrefTable then reads it), else the
  // result readXrefTable would give.
  int readPlainXrefTable(int64_t at, int64_t* offset);
  bool readTableTrailer(PdfParser* parser, int64_t* offset);
  bool readXrefStream(PdfObject* stream, int64_t* offset);
  bool readXrefStreamSection(Stream* stream, const int w[3], int64_t first, int64_t count);
  bool rebuild();
  // Clears the ok flag, keeping the first reason given.
  void fail(const char* what);
  // Adds the objects of the object streams a rebuild found.
  void indexObjectStreams();
  // Makes the trailer from the last catalog in the file; false when none.
  bool findCatalog(PdfObject* trailer);
  bool rootIsDict();
  bool growEntries(int64_t size);
  // Grows the entries by the doubling rule so that [0, end) exists.
  bool growForSection(int64_t end);
  bool takeTrailerIfRooted(PdfObject* obj);
  PdfParser* parserAt(int64_t offset, XrefTable* xref, bool allowStreams);
  bool pageIsPageDict(int objNum);
  // Object num at index of object stream streamNum, through the cache.
  void fetchCompressed(int streamNum, int index, int num, PdfObject* out);
  // Empties the cache (the entries or the file key changed).
  void dropObjectStreams();
  // Moves the stream in use among the cached items (or deletes it).
  void retireCurrentStream();

  // One cached item: a parsed object stream, or a plain object (no
  // stream) of the file with its generation.
  struct CachedItem {
    int64_t key;  // 2 * number, + 1 for a plain object
    int64_t bytes;
    ObjectStream* objStream;
    PdfObject object;
    int gen;
  };
  // Looks an item up and makes it the most recent; null when absent.
  CachedItem* cacheFind(int64_t key);
  // Enters an item (the cache takes the object stream or the object), then
  // trims to the budget; the newest item stays whatever its size.
  void cacheInsert(CachedItem item);
  void cacheErase(std::list<CachedItem>::iterator it);

  XrefAttachment* attachments_[xrefAttachmentSlots] = {};
  BaseStream* file_ = nullptr;
  int64_t start_ = 0;
  std::vector<XrefEntry> entries_;
  int64_t maxEntries_ = 0;
  int rootNum_ = -1;
  int rootGen_ = -1;
  bool ok_ = true;
  int errorCode_ = 0;
  bool rebuilt_ = false;
  // Set once construction is over: from then on a fetch that finds another
  // object at an entry's offset rebuilds the table (once).
  bool repairOnMismatch_ = false;
  bool rebuiltWithKey_ = false;  // the last rebuild could decrypt
  PdfObject trailer_;
  int64_t lastXrefPos_ = 0;
  int64_t sectionAt_ = 0;  // the cross-reference section being read
  std::string failure_;    // the first reason a section was refused
  std::vector<int64_t> visitedSections_;
  int xrefDepth_ = 0;
  std::vector<int64_t> streamEnds_;
  // Parsed object streams and plain objects, most recently used first:
  // documents whose fonts and pages are spread over many object streams
  // would parse them again for every page. Bounded by bytes.
  std::list<CachedItem> cache_;
  std::unordered_map<int64_t, std::list<CachedItem>::iterator> cacheIndex_;
  int64_t cacheBytes_ = 0;
  int64_t cacheBudget_ = kDefaultCacheBudget;
  // The object stream in use, outside the budget.
  ObjectStream* currentStream_ = nullptr;
  int64_t objectStreamReads_ = 0;
  int fetchDepth_ = 0;
  int64_t fetchesRefused_ = 0;  // fetches cut short by depth or a loop
  std::vector<int> fetchStack_;  // objects being fetched, innermost last

  bool encrypted_ = false;
  int32_t permissions_ = 0xfffc;
  bool ownerPasswordOk_ = false;
  uint8_t fileKey_[16] = {};
  int keyLength_ = 0;
  int encVersion_ = 0;
  int encRevision_ = 0;
  CryptAlgorithm encAlgorithm_ = cryptRC4;

  bool useLinearization_ = true;
  std::vector<std::pair<int64_t, int64_t>> hintStreams_;
  int linearizedPages_ = 0;
  bool linearized_ = false;
  bool modified_ = false;
  int64_t fileLength_ = 0;
  std::vector<int> pageObjNums_;
};

// One compressed object stream, decoded once: its bytes and where each
// object lies in them; objects are parsed when asked for.
class ObjectStream {
 public:
  ObjectStream(XrefTable* xref, int objStreamNum);
  ~ObjectStream();
  ObjectStream(const ObjectStream&) = delete;
  ObjectStream& operator=(const ObjectStream&) = delete;

  int streamNumber() const { return objStreamNum_; }
  int objectCount() const { return (int)ranges_.size(); }
  int objectNumber(int index) const { return objNums_[(size_t)index]; }
  // Memory held: the decoded bytes and the index.
  int64_t byteCost() const { return byteCost_; }
  // Object index parsed into out when its number is num, else a null object.
  PdfObject* getObject(int index, int num, PdfObject* out);

 private:
  XrefTable* xref_;
  int objStreamNum_;
  int64_t byteCost_ = 0;
  std::vector<uint8_t> data_;
  std::vector<std::pair<int64_t, int64_t>> ranges_;  // [from, to) of each object
  std::vector<int> objNums_;
};
