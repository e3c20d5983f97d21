/*
 * Builds and splits file paths as GStrings, using the platform layer for the executable's
 * location, the separator and full-path resolution.
 */
#include "engine/core/base/PathUtil.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/base/GString.h"
#include "platform/Paths.h"

GString* homeFolder() {
  // Without HOME, the folder of the running executable is used instead, with its trailing
  // separator.
  if (const char* home = std::getenv("HOME")) return new GString(home);
  std::string exe = platform::moduleFileName();
  size_t cut = std::string::npos;
  // Records the last separator, so cut + 1 keeps everything up to and including it.
  for (size_t i = 0; i < exe.size(); ++i)
    if (exe[i] == '\\' || platform::isPathSeparator(exe[i])) cut = i;
  if (cut == std::string::npos) return new GString();
  return new GString(exe.data(), static_cast<int>(cut + 1));
}

GString* joinPath(GString* folder, const char* name) {
  std::string joined(folder->cString(), static_cast<size_t>(folder->length()));
  joined += platform::pathSeparator();
  joined += name ? name : "";
  std::string full = platform::fullPath(joined);
  // When the system cannot form the full path, the plain join stands.
  if (full.empty()) full = joined;
  // folder is rewritten in place and returned, so the caller's string now holds the joined path.
  folder->reset();
  folder->appendBytes(full.data(), static_cast<int>(full.size()));
  return folder;
}

GString* getFolderOfPath(const char* path) {
  const char* cut = std::strrchr(path, '/');
  // A backslash is searched for only when the path has no forward slash; the result leaves out the
  // separator.
  if (!cut) cut = std::strrchr(path, '\\');
  if (cut) return new GString(path, static_cast<int>(cut - path));
  cut = std::strrchr(path, ':');
  // After a colon the colon itself is kept, so "C:file" gives "C:".
  if (cut) return new GString(path, static_cast<int>(cut - path + 1));
  return new GString();
}

bool isDrivePath(const char* path) {
  if (!path || !path[0]) return false;
  return path[0] == '/' || path[0] == '\\' || path[1] == ':';
}
