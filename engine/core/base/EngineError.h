// The engine's one diagnostic channel: lines on the standard error stream,
// unless the engine settings silence errors.
#pragma once

#include <cstdarg>
#include <string>

// The engine settings install a query for their errors-silenced flag when
// they are created and remove it (null) when destroyed. With no query
// installed, errors are written.
using EngineErrorsSilencedQuery = bool (*)();
void setEngineErrorsSilencedQuery(EngineErrorsSilencedQuery query);
bool engineErrorsSilenced();

// "Error (pos): message" for pos >= 0, "Error: message" otherwise; the
// message follows printf rules. Written to stderr with a newline, flushed.
void reportEngineError(int position, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The line reportEngineError writes, without the newline.
std::string formatEngineErrorLine(int position, const char* format, va_list args);
