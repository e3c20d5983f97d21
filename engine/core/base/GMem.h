// Memory functions of the engine. Every impossible or failed request throws
// GMemException instead of yielding a null pointer; sizes are signed 32-bit.
#pragma once

class GMemException {};

// size 0 gives null; a negative size or a failed allocation throws.
void* checkedAlloc(int size);
// size 0 frees p and gives null; p null allocates.
void* checkedRealloc(void* p, int size);
// n 0 gives null; throws unless size > 0, n >= 0 and n < 2147483647 / size.
void* checkedAllocArray(int n, int size);
// n 0 frees p and gives null; otherwise the overflow rule of checkedAllocArray.
void* checkedReallocArray(void* p, int n, int size);
void checkedFree(void* p);
// A copy of s in checkedAlloc memory.
char* duplicateCString(const char* s);
