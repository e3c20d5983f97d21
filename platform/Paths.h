// File-system path services the engine's path functions need from the
// operating system. One implementation per platform.
#pragma once

#include <string>

namespace platform {

// Full file name of the running program; empty when it cannot be found.
std::string moduleFileName();

// Absolute, normalised form of a path. The file need not exist. Empty when
// the system cannot form the path.
std::string fullPath(const std::string& path);

// The separator used when joining a folder and a name.
char pathSeparator();

// True for a folder separator of this platform ("\" on Windows, where "/" is
// accepted as well; "/" elsewhere).
bool isPathSeparator(char c);

}  // namespace platform
