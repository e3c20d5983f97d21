// What the control's start-up and settings need of the operating system,
// one implementation per platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace viewctl {

// Makes a new folder that only this process uses, inside the temporary
// folder, created exclusively (an existing name is never reused). Empty
// when none can be made.
std::string makePrivateTempFolder();
// Removes an (empty) folder; false when it cannot.
bool removeFolder(const std::string& path);
// Creates a file that must not exist yet, for binary writing; null when it
// exists or cannot be created.
FILE* createNewFile(const std::string& path);
bool removeFile(const std::string& path);
bool fileExists(const std::string& path);
// Folder + separator + name.
std::string joinPath(const std::string& folder, const char* name);
// The system's fonts folder; empty where there is none.
std::string systemFontsFolder();
// The code-page bit words of the user's default locale (ANSI, OEM); false
// when the system tells none.
bool localeCodePageBits(uint32_t* ansi, uint32_t* oem);

}  // namespace viewctl
