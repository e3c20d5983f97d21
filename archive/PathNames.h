// Name and path rules of the archive reader: name parts, the conversion that
// keeps entry names inside a destination folder, usable names, wildcard
// matching of entry names and the names of following volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace arc {

bool isSeparator(char16_t c);
std::string namePart(const std::string& path);
std::string folderPart(const std::string& path);  // separator included
bool hasWildcards(const std::string& s);
// Position of the extension's dot in the name part, or npos.
size_t extensionPos(const std::string& path);
void setExtension(std::string& path, const std::string& ext);
bool equalIgnoringCase(const std::string& a, const std::string& b);

// Drops what would lead out of a destination folder: everything up to the
// last "\..\", leading drives, network prefixes, separators and dots; ".."
// alone becomes empty.
std::string convertPath(const std::string& name);
std::u16string convertPath(const std::u16string& name);

// The components of an already converted name are made safe to create under
// a destination: components that the system would read as ".", ".." or
// nothing (trailing dots and spaces are ignored by Windows) are dropped,
// reserved device names get a "_" in front, and ":" becomes "_" (no drive
// or stream can be named). Separators become "\".
std::string makeSafeRelative(const std::string& name);
std::u16string makeSafeRelative(const std::u16string& name);
bool isDeviceName(const std::string& component);

bool isUsableName(const std::string& name);
// strict: also control characters, bytes of 0x80 and above and < > | ".
void makeUsableName(std::string& name, bool strict);

// The path of an NTFS stream of an extracted file, from the data of the
// "STM" service block that follows it (the stream name in UTF-16LE,
// beginning with ":"): the file's wide name (".\" before a one-character
// name), ":" and the stream name with its path part converted. Empty when
// the name does not begin with ":", names nothing, or the path would be
// 1026 characters or more.
std::u16string streamPath(const std::u16string& file, const uint8_t* data, size_t size);

enum class MatchMode { Names = 0, Path = 1, ExactPath = 2, SubPath = 3, WildSubPath = 4 };
bool wildcardMatch(const std::string& mask, const std::string& name, MatchMode mode);

// Next volume's name: old numbering (.zpa, .z00, .z01 ...) or new numbering
// (name.part1.zpa, name.part2.zpa ...).
std::string nextVolumeName(const std::string& name, bool oldNumbering);
// The first volume's name made from a later one's: new numbering sets the
// volume number to 1 (name.part07.zpa to name.part01.zpa), old numbering the
// extension to "zpa".
std::string firstVolumeCandidate(const std::string& name, bool newNumbering);

}  // namespace arc
