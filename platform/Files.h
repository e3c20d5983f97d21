// Files that outside input names: created only as new files (never
// written through a link planted at the name), and folders that must be
// our own. One implementation per platform.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Creates a file that must not exist yet (no link is followed), for binary
// writing; null when the name exists or the file cannot be made.
FILE* createNewFile(const std::string& path);
// Replaces what stands at path by a new, empty file: an existing file or
// link is removed (the link itself, never its target), then the file is
// created as with createNewFile. A character device outside Windows is
// opened as it is (never removed). Null for a folder, a pipe or socket, or
// when either step fails (someone putting a name back in between included).
FILE* replaceFile(const std::string& path);
// Makes the folder, or accepts an existing one when it is a real folder
// (not a link or junction) owned by the current user. False otherwise.
bool makeOwnFolder(const std::string& path);

}  // namespace platform
