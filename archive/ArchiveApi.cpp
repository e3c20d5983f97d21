/*
 * Implements the plain handle-based archive functions on top of Archive and EntryExtractor. Each
 * call that reads the archive catches ArchiveError and bad_alloc, clears the handle's file
 * registry, and returns a result code instead. headerStatus ties the calls together:
 * readNextArchiveEntry stores the size of the header it found and extractArchiveEntry consumes it,
 * while a header left pending is skipped at the next read. The caller opens, alternates reading
 * and acting on entries, then closes.
 */
#include "archive/ArchiveApi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "archive/Archive.h"
#include "archive/ArchiveError.h"
#include "archive/CodePage.h"
#include "archive/EntryExtractor.h"
#include "archive/ExtractOptions.h"
#include "archive/Volume.h"

using namespace arc;

struct ArchiveHandle {
  // Declared first so that it outlives every file listed in it.
  FileRegistry registry;
  // Must be declared before archive, which is constructed with a reference to it.
  ExtractOptions options;
  std::unique_ptr<Archive> archive;
  std::unique_ptr<EntryExtractor> extractor;
  // 0 means list only: extraction calls just skip, and entries split from a previous volume are
  // passed over.
  uint32_t openMode = 0;
  // Size of the last header found; positive while an entry awaits action.
  int32_t headerStatus = 0;
  std::string archiveName;

  ArchiveHandle() : archive(new Archive(options, &registry)), extractor(new EntryExtractor(&registry)) {}
};

namespace {

int32_t failWith(ArchiveHandle* h, const ArchiveError& e) {
  h->registry.cleanup();
  return mapArchiveError(e.code);
}

// Copies at most 259 bytes plus a terminator, so dst must hold 260. For example, a 300-byte name
// is cut to 259.
void copyCut(char* dst, const std::string& src) {
  size_t n = std::min<size_t>(src.size(), 259);
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// Skips the current entry without decoding it (list mode, or a non-solid skip).
int32_t skipEntry(ArchiveHandle* h) {
  Archive& arc = *h->archive;
  // An entry continued in the next volume is skipped by switching volumes and seeking to the
  // current block position, rather than seeking past its data.
  if (arc.volume && arc.currentType() == kFileBlock && (arc.entry().flags & kEntrySplitAfter)) {
    if (!volumeSwitch(arc, nullptr, 'T')) return 15;
    h->extractor->signatureFound = false;
    arc.seek(arc.currentBlockPos());
    return 0;
  }
  arc.seekToNext();
  return h->options.operationResult;
}

}  // namespace

int32_t mapArchiveError(int32_t code) {
  switch (code) {
    case kErrSuccess:
      return 0;
    case kErrFatal:
      return 18;
    case kErrCrc:
      return 12;
    case kErrWrite:
      return 19;
    case kErrOpen:
      return 15;
    case kErrMemory:
      return 11;
    case kErrCreate:
      return 16;
    default:
      return 21;
  }
}

ArchiveHandle* openArchive(ArchiveOpenRecord* r) {
  if (!r) return nullptr;
  r->openResult = 0;
  std::unique_ptr<ArchiveHandle> h;
  try {
    h.reset(new ArchiveHandle);
    const char* name = r->archiveName ? r->archiveName : "";
    h->archiveName = name;
    h->options.archiveNames.push_back(name);
    h->openMode = r->openMode;
    Archive& arc = *h->archive;
    if (!arc.open(name)) {
      r->openResult = 15;
      return nullptr;
    }
    if (!arc.isArchive(false)) {
      // isArchive may already have set its own result.
      r->openResult = h->options.operationResult ? h->options.operationResult : 13;
      return nullptr;
    }
    r->commentSize = 0;
    r->commentState = 0;
    std::string comment;
    if (r->commentBufferSize != 0 && r->commentBuffer && readArchiveComment(arc, comment)) {
      // n counts the terminator, and the cap keeps the +1 within 32 bits. With a 10-byte comment
      // and a buffer of 8, state is 20 and 7 bytes are copied with no terminator. With a buffer of
      // 16, state is 1 and 10 bytes plus a zero are copied.
      uint32_t n = uint32_t(std::min<size_t>(comment.size(), 0xFFFFFFFEu)) + 1;
      r->commentState = n > r->commentBufferSize ? 20 : 1;
      r->commentSize = std::min(n, r->commentBufferSize);
      std::memcpy(r->commentBuffer, comment.data(), r->commentSize - 1);
      if (n <= r->commentBufferSize) r->commentBuffer[r->commentSize - 1] = 0;
    }
    h->extractor->prepare(h->options);
    // Ownership passes to the caller until closeArchive; on a throw the unique_ptr deletes the
    // handle.
    return h.release();
  } catch (const ArchiveError& e) {
    if (h) h->registry.cleanup();
    r->openResult = mapArchiveError(e.code);
    return nullptr;
  } catch (const std::bad_alloc&) {
    if (h) h->registry.cleanup();
    r->openResult = 11;
    return nullptr;
  }
}

int32_t readNextArchiveEntry(ArchiveHandle* h, ArchiveEntryHeader* out) {
  if (!h || !out) return 21;
  try {
    Archive& arc = *h->archive;
    // An entry that was not acted on is skipped.
    if (h->headerStatus > 0 && arc.isOpen()) arc.seekToNext();
    h->headerStatus = 0;
    for (;;) {
      if (!arc.isOpen()) return 10;
      h->headerStatus = int32_t(arc.searchBlock(kFileBlock));
      if (h->headerStatus <= 0) {
        // At the end of a volume that has a next one, the next volume is opened and the search
        // resumes there.
        if (arc.volume && arc.currentType() == kEndBlock && (arc.endHeader().flags & kEndNextVolume)) {
          if (!volumeSwitch(arc, nullptr, 'L')) return 15;
          h->extractor->signatureFound = false;
          arc.seek(arc.currentBlockPos());
          continue;
        }
        return arc.brokenHeader ? 12 : 10;
      }
      const EntryHeader& e = arc.entry();
      // In this mode extractArchiveEntry just skips such an entry; a non-zero result ends the
      // read.
      if (h->openMode == 0 && (e.flags & kEntrySplitBefore)) {
        int32_t r = extractArchiveEntry(h, 0, nullptr, nullptr);
        if (r != 0) return r;
        continue;
      }
      std::memset(out, 0, sizeof *out);
      copyCut(out->archiveName, h->archiveName);
      copyCut(out->fileName, e.name);
      out->flags = e.flags;
      out->packedSize = uint32_t(e.packSize);
      out->unpackedSize = uint32_t(e.unpSize);
      out->hostOs = e.hostOs;
      out->fileCrc = e.fileCrc;
      out->fileTime = e.fileTime;
      out->unpackVersion = e.unpVer;
      out->method = e.method;
      out->attributes = e.attributes;
      return 0;
    }
  } catch (const ArchiveError& e) {
    return failWith(h, e);
  } catch (const std::bad_alloc&) {
    h->registry.cleanup();
    return 11;
  }
}

int32_t extractArchiveEntry(ArchiveHandle* h, int32_t operation, const char* destFolder, const char* destName) {
  if (!h) return 21;
  ExtractOptions& opt = h->options;
  Archive& arc = *h->archive;
  // Cleared up front so the next read does not skip the entry again, even if this call fails.
  size_t status = size_t(std::max(h->headerStatus, 0));
  h->headerStatus = 0;
  try {
    opt.operationResult = 0;
    if (!arc.isOpen()) return 21;
    // In a solid archive a skip is not seeked over; it goes on to the extractor as a test (command
    // 'T', testMode).
    if (h->openMode == 0 || (operation == 0 && !arc.solid)) return skipEntry(h);
    if (operation < 0 || operation > 2) operation = 1;
    opt.operation = operation;
    opt.destFolder.clear();
    opt.destName.clear();
    if (destFolder || destName) {
      opt.destFolder = destFolder ? destFolder : "";
      opt.destName = destName ? destName : "";
      oemToAnsi(opt.destFolder);
      oemToAnsi(opt.destName);
      if (!opt.destFolder.empty() && opt.destFolder.back() != '\\' && opt.destFolder.back() != '/')
        opt.destFolder += '\\';
    }
    opt.command = operation == 2 ? 'X' : 'T';
    opt.testMode = operation != 2;

    // The service blocks following the entry are handled too. The first other block is rewound to
    // its start so the next search reads it again.
    h->extractor->processCurrentEntry(opt, arc, status);
    while (arc.isOpen()) {
      size_t size = arc.readHeader();
      if (size == 0 || arc.currentType() != kServiceBlock) break;
      h->extractor->processCurrentEntry(opt, arc, size);
    }
    if (arc.isOpen()) arc.seek(arc.currentBlockPos());
    return opt.operationResult;
  } catch (const ArchiveError& e) {
    return failWith(h, e);
  } catch (const std::bad_alloc&) {
    h->registry.cleanup();
    return 11;
  }
}

void setArchiveDataCallback(ArchiveHandle* h, ArchiveDataCallback callback, intptr_t userData) {
  if (!h) return;
  h->options.callback = callback;
  h->options.userData = userData;
}

int32_t closeArchive(ArchiveHandle* h) {
  if (!h) return 17;
  // The handle is deleted whether or not the close succeeds.
  bool ok = h->archive->close();
  delete h;
  return ok ? 0 : 17;
}
