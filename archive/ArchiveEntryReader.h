// Reads one entry of an archive into memory through the handle interface:
// the way the engine's byte source reads names of the form
// "archive path ext:entry name".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arc {

// Looks for the entry whose stored name equals entryName ignoring case ("\"
// separators as stored) and tests it into out; an entry of that name that
// does not extract is passed over for the next one. Returns 0 when out
// holds the whole entry and its CRC passed, else the interface's result
// code: the last failed extraction's (11 when memory ran out), or when no
// entry of that name exists 10 (or the error that ended the archive). out
// is cleared before each attempt.
int32_t readArchiveEntry(const std::string& archivePath, const std::string& entryName, std::vector<uint8_t>& out);

// The same in the form of the byte source's archive-entry loader: true when
// out holds the whole entry (CRC checked).
bool loadArchiveEntry(const char* archivePath, const char* entryName, std::vector<uint8_t>* out);

// Splits "archive path ext:entry name" at the last " ext:"; false when the
// name has no such part.
bool splitArchiveEntryName(const std::string& name, std::string& archivePath, std::string& entryName);

}  // namespace arc
