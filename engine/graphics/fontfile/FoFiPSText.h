// Text from a font file or a document written into PostScript: names and
// strings are made inert so that nothing can become PostScript code.
#pragma once

#include <cstdarg>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiBase.h"

// The longest name every interpreter takes (printers keep to the language's
// documented limit; gs stops near 1,000 bytes).
constexpr int psNameLimit = 127;
// Numbers written are kept within this magnitude (PostScript reals are
// single precision; a larger coordinate only makes an interpreter fail),
// and a value that is not 0 at least this far from it.
constexpr double psNumberLimit = 1e9;
constexpr double psSmallestNumber = 1e-30;

// Appends name as the characters of a PostScript name (without the slash):
// bytes outside 21..7E, delimiters, '%' and '#' become "#xx" (two lowercase
// hex digits), so a name stays one token and equal names stay equal. A name
// longer than psNameLimit that way is its first part, "#~" and 32 hex
// digits of its digest: still one name per name (no escaped name holds
// "#~"), the same wherever it is written.
void appendPSName(GString* out, const char* name);
// The hex digits of the first bytes (1 to 16) of bytes' digest: what tells
// two shortened names apart.
std::string psNameDigest(const std::string& bytes, int count);
// name escaped as appendPSName does, shortened to at most limit characters
// the same way but with "-" and 16 hex digits (characters a name needs no
// escape for, so the result escapes to itself once unescaped); for names
// that get suffixes after (a font's "_N", "_xx").
std::string psShortName(const char* name, size_t limit);

// v as an interpreter reads it: not a number gives 0, a magnitude beyond
// psNumberLimit the limit (infinities too); at 0.1 and above prec fraction
// digits (trailing zeros and point dropped when trim), below it prec
// significant digits (an exponent when small: "1e-5"), a value that is not
// 0 at least psSmallestNumber. buf holds at least 48 bytes; returns the length.
int formatPSNumber(double v, int prec, bool trim, char* buf);
// Whether an interpreter takes a token of regular characters (a name
// without its slash, or a number) that text from a document holds: a
// number within its range (reals within 1e38, radix numbers within 32
// bits; an integer beyond 32 bits is read as a real), anything else a name
// within psNameLimit characters.
bool psTokenReadable(const char* token, size_t n);
// v truncated to an integer of 32 bits (not a number gives 0).
inline int psInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
// GString::appendFormat's fields as the PostScript writers use them:
// "{i:d}", "{i:0Nx}", "{i:0No}", "{i:s}", "{i:t}" (a GString), "{i:w}"
// (that many spaces), "{{" and "}}"; "{i:.Ng}" and "{i:.Nf}" (a double)
// through formatPSNumber, N 4 when not given.
void appendPSFormatArgs(GString* out, const char* fmt, va_list args);
void appendPSFormat(GString* out, const char* fmt, ...);
// The longest string every interpreter takes.
constexpr size_t psStringLimit = 65535;
// Appends the bytes of s (its first psStringLimit) as the inside of a
// PostScript string literal: '(', ')' and '\' are escaped and bytes outside
// 20..7E written as \ooo.
void appendPSString(GString* out, const char* s);

// name as appendPSName writes it; null counts as "".
GString psNameString(const char* name);

// Text handed to a font writer's callback; psPutf takes an
// appendPSFormat format.
void psPut(FoFiWriteCallback cb, void* data, const char* s);
void psPut(FoFiWriteCallback cb, void* data, const GString& s);
void psPutf(FoFiWriteCallback cb, void* data, const char* fmt, ...);

// "<key> /<name> def", the name already written by psNameString; part 0 or
// more names the piece "<name>_<part as two hex digits>".
void psPutNameDef(FoFiWriteCallback cb, void* data, const char* key, const GString& name, int part = -1);

// The Type 0 font "name" over the pieces name_00, name_01, ... of 256 CIDs
// each that cover cidCount CIDs (at most 256 pieces); the first bytes past
// them select name_ff, a piece that draws nothing, given
// emptyPieceEntries (PostScript lines; null for none). A null fontMatrix
// writes the identity.
void psPutType0(FoFiWriteCallback cb, void* data, const GString& name, int cidCount, const double* fontMatrix,
                const char* emptyPieceEntries);
