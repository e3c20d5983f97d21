/*
 * Moves packed bytes from the archive to the decoder and unpacked bytes to their target. read
 * takes at most the packed bytes left for the entry and moves on to the next volume when the entry
 * continues there. It then decrypts what it got with the cipher that setEncryption chose. write
 * reports each block to the callback and stores it in memory, in the output file, or nowhere in
 * test mode, updating the running checksum. reset must come before each entry, since it clears the
 * counts, the memory target and the cipher method.
 */
#include "archive/EntryDataIO.h"

#include <cstring>

#include "archive/Archive.h"
#include "archive/ArchiveError.h"
#include "archive/Crc32.h"
#include "archive/ExtractOptions.h"
#include "archive/Volume.h"

namespace arc {

void EntryDataIO::reset() {
  packedLeft_ = 0;
  packedRead_ = 0;
  written_ = 0;
  // CRC state starts at all ones; setUnpackedCrcStart can override it after reset.
  crc_ = 0xFFFFFFFF;
  packedCrc = 0xFFFFFFFF;
  decryptMethod_ = 0;
  testMode_ = false;
  skipCrc_ = false;
  memory_ = nullptr;
  memoryLimit_ = 0;
  nextVolumeMissing = false;
  lastBlock = nullptr;
  lastBlockSize = 0;
}

void EntryDataIO::setEncryption(int method, const std::string& password, const uint8_t* salt) {
  decryptMethod_ = password.empty() ? 0 : method;
  if (!decryptMethod_) {
    cipher_.initFromPassword(std::string(), nullptr, false, false);
    return;
  }
  // Versions below 29 key the old ciphers together; 36 and above pass handsOff, which the key
  // derivation hands to every SHA-1 update.
  cipher_.initFromPassword(password, salt, method < 29, method >= 36);
}

void EntryDataIO::setCommentEncryption() {
  decryptMethod_ = 13;
  cipher_.initOldComment();
}

void EntryDataIO::decrypt(uint8_t* buf, size_t total) {
  if (decryptMethod_ < 20) {
    cipher_.decryptOld(buf, total, decryptMethod_ < 15 ? EntryCipher::kOld13 : EntryCipher::kOld15);
    return;
  }
  // Block ciphers take whole 16-byte blocks, e.g. total 37 gives whole 32 and a 5-byte tail.
  size_t whole = total & ~size_t(15);
  if (decryptMethod_ < 29) {
    for (size_t i = 0; i < whole; i += 16) cipher_.decrypt20(buf + i);
  } else {
    cipher_.decryptAes(buf, whole);
  }
  if (whole < total) {
    // A short tail only occurs in damaged data; decrypt a padded copy so
    // nothing is written past the caller's bytes.
    uint8_t tail[16] = {};
    std::memcpy(tail, buf + whole, total - whole);
    if (decryptMethod_ < 29)
      cipher_.decrypt20(tail);
    else
      cipher_.decryptAes(tail, 16);
    std::memcpy(buf + whole, tail, total - whole);
  }
}

int64_t EntryDataIO::read(uint8_t* buf, size_t count) {
  size_t total = 0;
  int64_t last = 0;
  while (count > 0) {
    // Never asks for more than the entry's packed bytes left; a zero piece reads nothing and ends
    // the loop.
    size_t piece = packedLeft_ < count ? size_t(packedLeft_) : count;
    if (!source_ || !source_->isOpen()) return -1;
    last = piece ? source_->read(buf + total, piece) : 0;
    if (last < 0) break;
    // The packed CRC is kept only for entries split across volumes.
    if (continuesInNextVolume) packedCrc = crc32Update(packedCrc, buf + total, size_t(last));
    total += size_t(last);
    count -= size_t(last);
    packedRead_ += uint64_t(last);
    packedLeft_ -= uint64_t(last);
    // Once this volume's part is used up, volumeSwitch is handed this object and the loop goes on
    // filling the rest of the request from the next volume.
    if (packedLeft_ == 0 && continuesInNextVolume) {
      if (!volumeSwitch(*source_, this, 'X')) {
        nextVolumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (last < 0) return -1;
  // Decryption runs once over everything read in this call, including bytes from several volumes.
  if (decryptMethod_ && cipher_.kind() != EntryCipher::Kind::None) decrypt(buf, total);
  return int64_t(total);
}

void EntryDataIO::write(const uint8_t* buf, size_t len) {
  // A callback answer of -1 stops extraction through raiseError; operation 0 skips the callback.
  if (operation != 0 && options && options->callback) {
    if (options->callback(kArcMsgData, options->userData, reinterpret_cast<intptr_t>(buf), intptr_t(len)) == -1)
      raiseError(kErrUserBreak);
  }
  lastBlock = buf;
  lastBlockSize = len;
  if (memory_) {
    // A block that would push the memory target past its limit is dropped whole, yet it is still
    // counted and checksummed below.
    if (memory_->size() + len <= memoryLimit_) memory_->insert(memory_->end(), buf, buf + len);
  } else if (!testMode_ && dest_) {
    if (len && !dest_->write(buf, len)) raiseError(kErrWrite);
  }
  written_ += len;
  if (!skipCrc_) {
    // Old-layout entries keep a 16-bit checksum in the low half of crc_ instead of a CRC-32.
    if (oldLayout_)
      crc_ = oldChecksum16(uint16_t(crc_), buf, len);
    else
      crc_ = crc32Update(crc_, buf, len);
  }
}

}  // namespace arc
