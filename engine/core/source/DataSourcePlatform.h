// Operating-system services of the byte source, one implementation file per
// platform (DataSourceWin32.cpp, DataSourcePosix.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dsplatform {

// 64-bit file positions; seek returns true on success.
bool fileSeek(FILE* f, int64_t offset, int origin);
int64_t fileTell(FILE* f);

// Fetches an "http://" address whole. False when it cannot be reached, the
// answer is not a success, or the body is longer than maxBytes.
bool httpGet(const char* url, int64_t maxBytes, std::vector<uint8_t>* body);

// The folder for temporary files: TEMP when set, else the system's choice.
std::string tempFolder();

// Creates a file that did not exist before (never a name-then-open race) in
// folder, its name ending in suffix, and returns it opened with mode.
// Null on failure.
FILE* createTempFile(const std::string& folder, const char* suffix, const char* mode, std::string* path);

}  // namespace dsplatform
