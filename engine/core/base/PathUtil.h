// File path helpers on 8-bit engine strings.
#pragma once

class GString;

// "HOME" when set, else the running program's folder with a trailing separator.
GString* homeFolder();
// Replaces folder with the full path of folder + separator + name; returns folder.
GString* joinPath(GString* folder, const char* name);
// Text before the last "/", else before the last "\", else up to and
// including the last ":"; empty when none occurs.
GString* getFolderOfPath(const char* path);
// True for an absolute path: a leading "/" or "\" or a drive letter.
bool isDrivePath(const char* path);
