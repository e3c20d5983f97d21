/*
 * Extracts or tests one archive entry at a time: each file header is matched against the masks,
 * turned into a destination kept relative to the destination folder, and then copied as stored
 * data or run through the shared EntryDecoder, with io_ carrying the packed bytes in and the
 * unpacked bytes out. Skipped entries of a solid archive are still decoded, without output or CRC
 * check, so the decoder's window stays in step for the entries after them. processed_,
 * previousExtracted_, lastFile_ and signatureFound carry state from one header to the next.
 * prepare resets that state before a run of processCurrentEntry calls, and a following "STM"
 * service block attaches its stream to the file just written.
 */
#include "archive/EntryExtractor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "archive/Archive.h"
#include "archive/ArchiveError.h"
#include "archive/CodePage.h"
#include "archive/ExtractOptions.h"
#include "archive/PathNames.h"
#include "archive/ShortNameFix.h"
#include "archive/StreamFiles.h"
#include "archive/Volume.h"

namespace arc {

namespace {

// Stored entries are copied in chunks of this many bytes; the buffer has 16 spare bytes beyond it.
constexpr size_t kStoredBlock = 0x10000;
// When all of these bits are set in an unpacked size, the size counts as unknown and the written
// byte count is not checked; 0x7FFFFFFF00000123 masks to exactly this value.
constexpr uint64_t kUnknownSizeHigh = 0x7FFFFFFF00000000ull;

// An empty folder stays empty, so the result is the bare relative path rather than one starting at
// a root separator.
template <class S>
S withEndSeparator(S folder) {
  using C = typename S::value_type;
  if (!folder.empty() && !isSeparator(folder.back())) folder.push_back(C('\\'));
  return folder;
}

// True when an existing component below the destination is a link, which
// could carry the output outside it.
template <class S>
bool crossesLink(const S& dest, const S& relative, bool wide) {
  using C = typename S::value_type;
  // Each prefix of relative that ends at a backslash, and then the whole of it, is probed in turn;
  // "a\b" probes dest+"a", then dest+"a\b".
  S path = dest;
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == C('\\')) {
      S probe = path + relative.substr(0, i);
      fsys::Path p;
      if (wide)
        p.wide = std::u16string(probe.begin(), probe.end());
      else
        p.name = std::string(probe.begin(), probe.end());
      if (fsys::isLink(p)) return true;
      // Once a component is missing, nothing below it exists, so no later prefix can be a link.
      if (!fsys::exists(p)) return false;
    }
  }
  return false;
}

}  // namespace

// Creates every folder on the way to path, skipping the separator right after a colon (a drive
// root) and looking no further than 1024 units. The wide form is used whenever it is given. It
// keeps going after a failure and returns false if any step failed. onlyParents leaves the last
// component uncreated.
bool makeFolders(const std::string& path, const std::u16string& wide, bool onlyParents) {
  bool ok = true;
  if (!wide.empty()) {
    for (size_t i = 1; i < wide.size() && i < 1024; ++i) {
      if (!isSeparator(wide[i]) || wide[i - 1] == ':') continue;
      fsys::Path p{std::string(), wide.substr(0, i)};
      if (!fsys::isDirectory(p) && fsys::makeDir(p, 0) != fsys::MkdirResult::Ok) ok = false;
    }
    if (!onlyParents) {
      fsys::Path p{std::string(), wide};
      if (!fsys::isDirectory(p) && fsys::makeDir(p, 0) != fsys::MkdirResult::Ok) ok = false;
    }
    return ok;
  }
  for (size_t i = 1; i < path.size() && i < 1024; ++i) {
    if (!isSeparator(path[i]) || path[i - 1] == ':') continue;
    fsys::Path p{path.substr(0, i), {}};
    if (!fsys::isDirectory(p) && fsys::makeDir(p, 0) != fsys::MkdirResult::Ok) ok = false;
  }
  if (!onlyParents) {
    fsys::Path p{path, {}};
    if (!fsys::isDirectory(p) && fsys::makeDir(p, 0) != fsys::MkdirResult::Ok) ok = false;
  }
  return ok;
}

// An empty result means the entry name has no usable relative form; callers then do not extract
// the entry.
std::string EntryExtractor::destinationFor(const std::string& destFolder, const std::string& entryName) {
  std::string rel = makeSafeRelative(convertPath(entryName));
  if (rel.empty()) return std::string();
  return withEndSeparator(destFolder) + rel;
}

std::u16string EntryExtractor::destinationFor(const std::u16string& destFolder, const std::u16string& entryName) {
  std::u16string rel = makeSafeRelative(convertPath(entryName));
  if (rel.empty()) return std::u16string();
  return withEndSeparator(destFolder) + rel;
}

// The single decoder reads and writes through io_ for every entry, so its window and coding state
// carry over between the entries of a solid archive.
EntryExtractor::EntryExtractor(FileRegistry* registry) : registry_(registry), decoder_(new EntryDecoder(io_)) {}

// The password's characters are overwritten with zeros before the string is freed.
EntryExtractor::~EntryExtractor() {
  std::fill(password_.begin(), password_.end(), '\0');
}

void EntryExtractor::prepare(ExtractOptions& options) {
  processed_ = 0;
  signatureFound = false;
  previousExtracted_ = false;
  lastFile_ = fsys::Path();
  password_ = options.password;
  io_.continuesInNextVolume = false;
}

// Names of 1024 or more units never match; otherwise any single mask that matches is enough.
bool EntryExtractor::matches(const ExtractOptions& options, const EntryHeader& h, const std::string& name) const {
  if (name.size() >= 1024 || h.wideName.size() >= 1024) return false;
  for (const std::string& mask : options.fileMasks)
    if (wildcardMatch(mask, name, MatchMode::WildSubPath)) return true;
  return false;
}

bool EntryExtractor::createOutput(ExtractOptions& options, File& out, const std::string& path,
                                  const std::u16string& wide) {
  fsys::Path p{path, wide};
  bool held = false;
  // On the first pass a short-name clash may be resolved. Freed re-runs the loop to see whether
  // the path still exists. Held leaves a placeholder that the new file overwrites.
  for (bool first = true; fsys::exists(p); first = false) {
    if (first) {
      // A name that only reaches another file by its short form must not
      // replace that file.
      ShortNameFixResult fix = fixShortNameOnDisk(p, true);
      if (fix == ShortNameFixResult::Freed) continue;
      if (fix == ShortNameFixResult::Held) {
        held = true;  // the output replaces the placeholder
        break;
      }
    }
    // Overwrite mode 2 refuses an existing file, and a directory or link in the way is never
    // replaced.
    if (options.overwriteMode == 2) return false;
    if (fsys::isDirectory(p) || fsys::isLink(p)) return false;
    break;
  }
  if (out.create(path, wide)) return true;
  // On the retry a blocking attribute such as read-only is cleared, and missing parent folders are
  // created.
  if (fsys::exists(p) && !fsys::isLink(p)) fsys::setAttributes(p, 0);
  makeFolders(path, wide, true);
  if (out.create(path, wide)) return true;
  // A held placeholder that could not be replaced is removed so it does not remain as a stray
  // file.
  if (held) fsys::remove(p);
  return false;
}

void EntryExtractor::storedCopy(uint64_t unpSize) {
  std::vector<uint8_t> buf(kStoredBlock + 16);
  // Sizes too large for int64 are clamped. The copy then reads until the source returns nothing,
  // so packed bytes beyond the size are drained but written as zero-length pieces.
  int64_t due = unpSize > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(unpSize);
  for (;;) {
    int64_t n = io_.read(buf.data(), kStoredBlock);
    if (n <= 0) break;
    if (due >= 0 && n > due) n = due;
    io_.write(buf.data(), size_t(n));
    due -= n;
  }
}

namespace {
// Counts the stream writes attempted in this process; streamWriteAttempts reads it without
// locking.
std::atomic<uint64_t> streamAttempts{0};
}  // namespace

uint64_t streamWriteAttempts() { return streamAttempts.load(); }

// The stream named in the "STM" block goes beside the file's data; the
// file's read-only attribute is off for the write and its times and
// attributes are put back afterwards. A stream that cannot be written leaves
// the file as it is.
void EntryExtractor::applyStream(Archive& arc) {
  StreamFiles& files = streamFiles();
  if (!files.hasNamedStreams()) return;
  std::u16string file = lastFile_.wide;
  // A narrow-only name is widened first; if that fails, the stream is dropped.
  if (file.empty() && !ansiToWide(lastFile_.name, file)) return;
  const std::vector<uint8_t>& data = arc.serviceHead().serviceData;
  std::u16string path = streamPath(file, data.data(), data.size());
  if (path.empty()) return;
  ++streamAttempts;
  fsys::Path target{std::string(), file};
  uint32_t attributes = files.getAttributes(target);
  fsys::FileTimes times;
  bool haveTimes = files.getTimes(target, times);
  // 0xFFFFFFFF means the attributes could not be read, and they are then left alone.
  if (attributes != 0xFFFFFFFF && (attributes & 0x01)) files.setAttributes(target, attributes & ~0x01u);
  files.writeStream(path, arc, registry_);
  if (haveTimes) files.setTimes(target, times);
  if (attributes != 0xFFFFFFFF) files.setAttributes(target, attributes);
}

// A headerStatus of 0 means no header was read. Extraction continues only if the last entry goes
// on in the next volume and the switch succeeds. A false return ends the run.
bool EntryExtractor::processCurrentEntry(ExtractOptions& options, Archive& arc, size_t headerStatus) {
  if (headerStatus == 0) {
    if (io_.continuesInNextVolume) {
      if (!volumeSwitch(arc, &io_, options.command)) return false;
      signatureFound = false;
    } else {
      return false;
    }
  }
  uint8_t type = arc.currentType();
  if (type == kServiceBlock) {
    // After an "AV" block every later file entry is refused.
    if (arc.serviceHead().name == "AV") signatureFound = true;
    // NTFS streams go to the file just extracted; security data stays off.
    if (previousExtracted_ && !(lastFile_.name.empty() && lastFile_.wide.empty()) &&
        arc.serviceHead().name == "STM")
      applyStream(arc);
    arc.seekToNext();
    return true;
  }
  if (type != kFileBlock) {
    arc.seekToNext();
    return true;
  }
  // Cleared for each file header, so a stream block applies only to the file right before it.
  previousExtracted_ = false;
  lastFile_ = fsys::Path();
  EntryHeader& h = arc.entry();
  if (signatureFound) {
    // An authenticity block ends what may be trusted; refuse the entry.
    arc.seekToNext();
    return true;
  }

  std::string name = h.name;
  oemToAnsi(name);
  bool matched = matches(options, h, name);
  std::u16string wideName;
  if (h.flags & kEntryUnicode) {
    wideName = convertPath(h.wideName);
    std::string ansi;
    // The wide name is dropped when it converts to a usable narrow name, so the simpler path is
    // used.
    if (wideToAnsi(wideName, ansi) && isUsableName(ansi)) {
      name = ansi;
      wideName.clear();
    }
  }
  name = convertPath(name);
  if (h.isLabel()) {
    arc.seekToNext();
    return true;
  }
  arc.convertAttributes(h);

  bool splitBefore = (h.flags & kEntrySplitBefore) != 0;
  io_.continuesInNextVolume = (h.flags & kEntrySplitAfter) != 0;
  io_.nextVolumeMissing = false;
  // Positions the archive at the start of the entry's packed data, which ends where the next block
  // begins.
  arc.seek(arc.nextBlockPos() - int64_t(h.packSize));

  // A header that fails its check may carry any sizes, CRC or method: its
  // entry is reported damaged rather than decoded from them.
  if (matched && !h.crcOk) {
    options.operationResult = 12;
    matched = false;
  }
  // The rest of a file begun in an earlier volume cannot be decoded on its
  // own: whether met first (a later volume opened directly) or after its
  // entry was skipped across a volume switch, it is reported, not handed
  // out as an empty success.
  if ((matched || arc.solid) && splitBefore) {
    if (matched) options.operationResult = 12;
    matched = false;
  }

  bool skipSolid = false;
  bool extract = false;
  bool tested = false;
  std::unique_ptr<File> out;
  std::string destPath;
  std::u16string destWide;

  if (matched || arc.solid) {
    skipSolid = !matched;
    // Skipped entries of a solid archive too: their data must be deciphered
    // for the entries after them to decode.
    if (h.flags & kEntryPassword) {
      if (options.password.empty()) options.askPassword();
      password_ = options.password;
    }
    std::string folder = options.destFolder;
    destPath = destinationFor(folder, name);
    if (!wideName.empty()) {
      std::u16string wfolder;
      ansiToWide(folder, wfolder);
      destWide = destinationFor(wfolder, wideName);
    }
    // Extraction needs a matched entry, a non-empty destination and data that does not begin in an
    // earlier volume.
    extract = !skipSolid && !destPath.empty() && !splitBefore;
    if (!wideName.empty() && destWide.empty()) extract = false;
    if ((h.flags & kEntryPassword) && password_.empty()) {
      options.operationResult = 22;
      extract = false;
    }
    if (!options.destName.empty()) {
      destPath = options.destName;
      destWide.clear();
      // With an explicit output name, only operation 2 still writes the file.
      if (options.operation != 2) extract = false;
    }
    if (h.unpVer < 13 || h.unpVer > 36) {
      options.operationResult = 14;
      extract = false;
    }
    // All versions up to 15 share one decoder; unpVer 13 becomes 15.
    int version = h.unpVer <= 15 ? 15 : h.unpVer;
    bool knownVersion = version == 15 || version == 20 || version == 26 || version == 29 || version == 36;
    bool noDecoder = h.method != '0' && knownVersion && !EntryDecoder::canDecode(version);
    // A solid skip the build cannot decode is dropped too, so no data is consumed for it.
    if ((extract || skipSolid) && noDecoder) {
      // Decoders this build lacks are reported unsupported.
      if (!skipSolid) options.operationResult = 14;
      extract = false;
      skipSolid = false;
    }

    // Only destinations that begin with the destination folder are probed; anything else goes
    // unchecked here.
    auto linkTrouble = [&]() {
      if (!options.destName.empty()) return false;  // the caller named the output itself
      std::string base = withEndSeparator(options.destFolder);
      if (destPath.compare(0, base.size(), base) == 0 && crossesLink(base, destPath.substr(base.size()), false))
        return true;
      if (!destWide.empty()) {
        std::u16string wbase;
        ansiToWide(base, wbase);
        if (destWide.compare(0, wbase.size(), wbase) == 0 &&
            crossesLink(wbase, destWide.substr(wbase.size()), true))
          return true;
      }
      return false;
    };
    // Folders are never decoded. They are created only by the 'X' command outside test mode, and a
    // plain file in their way is removed unless overwrite mode 2, a link or a held short name
    // prevents it.
    if (h.isDirectory()) {
      if (extract && !options.testMode && options.command == 'X' && !skipSolid) {
        if (linkTrouble()) {
          options.operationResult = 16;
        } else {
          fsys::Path p{destPath, destWide};
          fsys::MkdirResult r = fsys::isDirectory(p) ? fsys::MkdirResult::Ok : fsys::makeDir(p, h.attributes);
          if (r == fsys::MkdirResult::BadPath || (r == fsys::MkdirResult::Error && !fsys::isDirectory(p))) {
            if (fsys::exists(p) && !fsys::isDirectory(p) && options.overwriteMode != 2 && !fsys::isLink(p)) {
              // A file reached only by its short name is not removed for
              // the folder; when its short name stays, no folder is made.
              ShortNameFixResult fix = fixShortNameOnDisk(p, false);
              if (fix == ShortNameFixResult::None) fsys::remove(p);
            }
            makeFolders(destPath, destWide, false);
          }
          if (fsys::isDirectory(p)) {
            fsys::setAttributes(p, h.attributes);
            fsys::setDirModTime(p, h.fileTime);
            previousExtracted_ = true;
          } else {
            options.operationResult = 16;
          }
        }
      }
      extract = false;
      skipSolid = false;
    } else if (extract) {
      if (options.testMode) {
        tested = true;
      } else if (options.command == 'X') {
        if (linkTrouble()) {
          options.operationResult = 16;
          extract = false;
        } else {
          out.reset(new File(registry_));
          if (!createOutput(options, *out, destPath, destWide)) {
            // Declining to overwrite in mode 2 is not reported as an error.
            bool refused = options.overwriteMode == 2 && fsys::exists(fsys::Path{destPath, destWide});
            extract = false;
            if (!refused) {
              options.operationResult = 16;
              // The fallback name is tried only for narrow-only paths that are not already usable.
              if (!isUsableName(destPath) && destWide.empty()) {
                std::string fixed = destPath;
                makeUsableName(fixed, true);
                makeFolders(fixed, {}, true);
                if (createOutput(options, *out, fixed, {})) {
                  destPath = fixed;
                  extract = true;
                }
              }
            }
          }
        }
      }
    }
  }

  bool run = extract || tested || skipSolid;
  if (run) {
    if (!skipSolid) ++processed_;
    io_.reset();
    io_.options = &options;
    io_.operation = skipSolid ? 0 : options.operation;
    io_.setOldLayout(arc.oldFormat());
    // Old-format archives start the unpacked CRC at 0 and compare only its low 16 bits, while
    // newer ones compare the complemented CRC32.
    if (arc.oldFormat()) io_.setUnpackedCrcStart(0);
    io_.continuesInNextVolume = (h.flags & kEntrySplitAfter) != 0;
    io_.setEncryption((h.flags & kEntryPassword) ? h.unpVer : 0, password_, h.hasSalt ? h.salt : nullptr);
    io_.setPackedSize(h.packSize);
    io_.setSource(&arc);
    io_.setDestination(out.get());
    // With no output file, the data is decoded for testing only and nothing is written.
    io_.setTestMode(options.testMode || skipSolid || !out);
    io_.setSkipCrc(skipSolid);
    // Preallocates only when packSize*2048 exceeds the size. For example, 1000 packed bytes cannot
    // claim 3,000,000 unpacked, since 2,048,000 is smaller. A size of 100,000,000 or more also
    // requires the archive to be longer than the packed data.
    if (out && !arc.brokenHeader && h.packSize * 2048 > h.unpSize &&
        (h.unpSize < 100000000 || uint64_t(arc.length()) > h.packSize))
      out->preallocate(int64_t(h.unpSize));

    if (!splitBefore) {
      if (h.method == '0') {
        storedCopy(h.unpSize);
      } else {
        int version = h.unpVer <= 15 ? 15 : h.unpVer;
        bool solid = h.unpVer <= 15 ? (processed_ > 1 && arc.solid) : (h.flags & kEntrySolid) != 0;
        decoder_->setExpectedSize(int64_t(h.unpSize));
        decoder_->run(version, solid);
      }
    }
    if (arc.isOpen()) arc.seekToNext();

    bool damaged = false;
    if (!skipSolid) {
      uint32_t got = arc.oldFormat() ? (io_.unpackedCrc() & 0xFFFF) : ~io_.unpackedCrc();
      bool sizeKnown = (h.unpSize & kUnknownSizeHigh) != kUnknownSizeHigh;
      if (got != h.fileCrc || (sizeKnown && io_.unpackedWritten() != h.unpSize)) damaged = true;
    }
    if (damaged) {
      options.operationResult = 12;
      // A damaged entry's partial output is deleted.
      if (out) out->removeFile();
    } else if (out && out->isOpen()) {
      out->setEnd();
      out->setModTime(h.fileTime, h.mtimeRemainder);
      // When closing fails, the output is removed before the write error is raised.
      if (!out->close()) {
        out->removeFile();
        raiseError(kErrWrite);
      }
      // Attributes are set by path after the file is closed.
      fsys::setAttributes(fsys::Path{destPath, destWide}, h.attributes);
      previousExtracted_ = true;
      lastFile_ = fsys::Path{destPath, destWide};
    }
  }
  // A missing next volume or a closed archive ends extraction.
  if (io_.nextVolumeMissing || !arc.isOpen()) return false;
  // Entries that were not run still sit at their packed data from the seek above, so they are
  // stepped over here.
  if (!run) arc.seekToNext();
  return true;
}

}  // namespace arc
