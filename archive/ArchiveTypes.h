// Public records and callback of the archive interface. The callback's user
// data and block pointer are pointer-sized, so 64-bit builds can pass
// pointers through them.
#pragma once

#include <cstdint>

enum ArchiveResult : int32_t {
  kArcSuccess = 0,
  kArcEndArchive = 10,
  kArcNoMemory = 11,
  kArcBadData = 12,
  kArcBadArchive = 13,
  kArcUnknownFormat = 14,
  kArcOpenFailed = 15,
  kArcCreateFailed = 16,
  kArcCloseFailed = 17,
  kArcReadFailed = 18,
  kArcWriteFailed = 19,
  kArcSmallBuffer = 20,
  kArcUnknown = 21,
  kArcMissingPassword = 22,
};

enum ArchiveCallbackMessage : uint32_t {
  kArcMsgVolume = 0,    // p1: 1024-byte path buffer, p2: 0 ask, 1 notify
  kArcMsgData = 1,      // p1: block, p2: length
  kArcMsgPassword = 2,  // p1: 128-byte buffer, p2: 128
};

// Returns -1 to stop the reader, anything else to go on.
typedef int32_t (*ArchiveDataCallback)(uint32_t msg, intptr_t userData, intptr_t p1, intptr_t p2);

struct ArchiveOpenRecord {
  const char* archiveName;
  uint32_t openMode;  // 0 list, 1 extract
  int32_t openResult;
  char* commentBuffer;
  uint32_t commentBufferSize;
  uint32_t commentSize;
  uint32_t commentState;  // 0 none, 1 whole, 20 cut
};

struct ArchiveEntryHeader {
  char archiveName[260];
  char fileName[260];
  uint32_t flags;
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint32_t hostOs;
  uint32_t fileCrc;
  uint32_t fileTime;
  uint32_t unpackVersion;
  uint32_t method;
  uint32_t attributes;
  char* commentBuffer;
  uint32_t commentBufferSize;
  uint32_t commentSize;
  uint32_t commentState;
};

struct ArchiveHandle;
