// Text from a font file or a document written into PostScript: names and
// strings are made inert so that nothing can become PostScript code.
#pragma once

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiBase.h"

// Appends name as the characters of a PostScript name (without the slash):
// bytes outside 21..7E, delimiters, '%' and '#' become "#xx" (two lowercase
// hex digits), so a name stays one token and equal names stay equal.
void appendPSName(GString* out, const char* name);
// Appends the bytes of s as the inside of a PostScript string literal:
// '(', ')' and '\' are escaped and bytes outside 20..7E written as \ooo.
void appendPSString(GString* out, const char* s);

// name as appendPSName writes it; null counts as "".
GString psNameString(const char* name);

// Text handed to a font writer's callback; psPutf takes a
// GString::appendFormat format.
void psPut(FoFiWriteCallback cb, void* data, const char* s);
void psPut(FoFiWriteCallback cb, void* data, const GString& s);
void psPutf(FoFiWriteCallback cb, void* data, const char* fmt, ...);

// "<key> /<name> def", the name already written by psNameString; part 0 or
// more names the piece "<name>_<part as two hex digits>".
void psPutNameDef(FoFiWriteCallback cb, void* data, const char* key, const GString& name, int part = -1);

// The Type 0 font "name" over the pieces name_00, name_01, ... of 256 CIDs
// each that cover cidCount CIDs. A null fontMatrix writes the identity.
void psPutType0(FoFiWriteCallback cb, void* data, const GString& name, int cidCount, const double* fontMatrix);
