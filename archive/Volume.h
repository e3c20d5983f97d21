// Moving to the next volume of a multi-volume archive, and reading the
// archive comment.
#pragma once

#include <string>

namespace arc {

class Archive;
class EntryDataIO;

// Opens the next volume and positions it; false when it cannot be opened
// (the previous volume is then open again at its old position). Raises when
// the next volume is not an archive.
bool volumeSwitch(Archive& arc, EntryDataIO* io, char command);

// The first volume's name for a later volume's name: the name made by
// firstVolumeCandidate when such a file exists; otherwise the first file
// matching that name with any extension that passes the archive test and is
// not marked as a later volume; otherwise the made name.
std::string firstVolumeName(const std::string& name, bool newNumbering);

// The archive comment (ANSI), or false when there is none or it is unreadable.
bool readArchiveComment(Archive& arc, std::string& out);

}  // namespace arc
