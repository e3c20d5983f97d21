// The archive interface: seven plain functions over an opaque handle. Open an
// archive, step from entry to entry, skip/test/extract the current entry,
// install the data callback, close, and map internal error codes to results.
// A handle is used by one thread at a time; handles are independent.
#pragma once

#include <cstdint>

#include "archive/ArchiveTypes.h"

// Returns the handle, or null with the reason in record->openResult.
ArchiveHandle* openArchive(ArchiveOpenRecord* record);
// 0 and the filled header, 10 at the end, 12 on a damaged header, 15 when a
// next volume cannot be opened.
int32_t readNextArchiveEntry(ArchiveHandle* handle, ArchiveEntryHeader* header);
// operation 0 skip, 1 test (data only to the callback), 2 extract.
// destFolder and destName are OEM strings and may be null; a destName is the
// whole output path.
int32_t extractArchiveEntry(ArchiveHandle* handle, int32_t operation, const char* destFolder, const char* destName);
void setArchiveDataCallback(ArchiveHandle* handle, ArchiveDataCallback callback, intptr_t userData);
int32_t closeArchive(ArchiveHandle* handle);
int32_t mapArchiveError(int32_t internalCode);
