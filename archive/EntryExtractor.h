// Processes the archive's current entry for skip, test and extract: decides
// whether it is extracted, builds a destination path that stays inside the
// destination folder, feeds the packed data through decryption and the
// decoder (or copies stored data), checks the CRC and finishes the output.
#pragma once

#include <memory>
#include <string>

#include "archive/ArchiveFile.h"
#include "archive/EntryDataIO.h"
#include "archive/EntryDecoder.h"

namespace arc {

class Archive;
struct ExtractOptions;
struct EntryHeader;

class EntryExtractor {
public:
  explicit EntryExtractor(FileRegistry* registry);
  ~EntryExtractor();

  void prepare(ExtractOptions& options);
  // Returns false to stop. Results go to options.operationResult.
  bool processCurrentEntry(ExtractOptions& options, Archive& arc, size_t headerStatus);
  EntryDataIO& dataIO() { return io_; }
  bool signatureFound = false;

  // The destination path for an entry name (already OEM to ANSI converted),
  // safe against leaving destFolder. Empty when nothing usable is left.
  static std::string destinationFor(const std::string& destFolder, const std::string& entryName);
  static std::u16string destinationFor(const std::u16string& destFolder, const std::u16string& entryName);

private:
  bool createOutput(ExtractOptions& options, File& out, const std::string& path, const std::u16string& wide);
  void applyStream(Archive& arc);
  void storedCopy(uint64_t unpSize);
  bool matches(const ExtractOptions& options, const EntryHeader& h, const std::string& name) const;

  FileRegistry* registry_;
  EntryDataIO io_;
  std::unique_ptr<EntryDecoder> decoder_;
  std::string password_;
  int processed_ = 0;
  bool previousExtracted_ = false;
  fsys::Path lastFile_;  // the last file extracted, while previousExtracted_ holds for it
};

// Writes of NTFS streams tried so far (lets tests see the attempt where the
// file system does not keep streams).
uint64_t streamWriteAttempts();

// Makes every missing folder of a path (all parents, and the path itself
// unless onlyParents); false when one could not be made.
bool makeFolders(const std::string& path, const std::u16string& wide, bool onlyParents);

}  // namespace arc
