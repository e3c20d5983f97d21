// Text from a font file or a document written into PostScript: names and
// strings are made inert so that nothing can become PostScript code.
#pragma once

class GString;

// Appends name as the characters of a PostScript name (without the slash):
// bytes outside 21..7E, delimiters, '%' and '#' become "#xx" (two lowercase
// hex digits), so a name stays one token and equal names stay equal.
void appendPSName(GString* out, const char* name);
// Appends the bytes of s as the inside of a PostScript string literal:
// '(', ')' and '\' are escaped and bytes outside 20..7E written as \ooo.
void appendPSString(GString* out, const char* s);
