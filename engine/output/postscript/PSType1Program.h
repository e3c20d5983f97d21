#pragma once
// The end of an embedded Type 1 program's encrypted part, found as the
// interpreter reads the program: the printer runs the decrypted text
// until "currentfile closefile" ends it, and what follows in the job is
// read as program again. A program that never gets there would have the
// printer read the rest of the job as font data.

#include <cstdint>
#include <string>

// The encrypted part (binary, eexec-encrypted): the count of its bytes up
// to and including the first "closefile" token that follows a
// "currentfile" token outside procedures, read as the interpreter reads
// the decrypted text (after its four random bytes): comments, string
// literals with nested parentheses and escapes, hexadecimal and base-85
// strings, procedures, and the binary data that the program's own
// "string currentfile exch readstring pop" procedures (RD, -|) read after
// a count. -1 when the text has no such end, or holds what the
// interpreter would stop on (an unbalanced bracket, a bad character in a
// hexadecimal or base-85 string, a binary token, a count past the end, a
// name or number beyond what an interpreter takes: psTokenReadable) or
// redefines a name that the end relies on.
int64_t type1EncryptedPartEnd(const std::string& encrypted);

// Whether the interpreter reads a program's clear text without stopping on
// a token: no string without its end, every name and number one it takes
// (psTokenReadable).
bool type1ClearTextReadable(const std::string& clear);

// The eexec cipher of Type 1 programs over bytes, from the start key.
std::string type1Decrypt(const std::string& encrypted);
std::string type1Encrypt(const std::string& plain);
